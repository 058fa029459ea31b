// Whole-file replacement through a temporary file and MoveFileExW: the result,
// the read-only attribute standing in for the mode, and no leftovers.
#include "platform/atomic_file.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "base/path.h"
#include "windows_support.h"

namespace tarnholt::platform {
namespace {

namespace fs = std::filesystem;

std::string contentOf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream out;
    out << in.rdbuf();
    return out.str();
}

std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
        names.push_back(PathToUtf8(e.path().filename()));
    std::sort(names.begin(), names.end());
    return names;
}

bool readOnly(const fs::path& path) {
    DWORD attributes = ::GetFileAttributesW(path.wstring().c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY);
}

class WindowsAtomicFile : public ::testing::Test {
protected:
    void SetUp() override { fs::create_directories(folder); }
    void TearDown() override {
        // Read-only files would keep WinTempDir from removing its folder.
        for (const auto& e : fs::recursive_directory_iterator(dir.path()))
            ::SetFileAttributesW(e.path().wstring().c_str(), FILE_ATTRIBUTE_NORMAL);
    }

    testing::WinTempDir dir;
    fs::path folder = dir.path() / PathFromUtf8("настройки");
};

TEST_F(WindowsAtomicFile, WritesANewFileThenReplacesIt) {
    const fs::path file = folder / PathFromUtf8("конфиг.json");
    ASSERT_TRUE(WriteFileAtomic(PathToUtf8(file), "first"));
    EXPECT_EQ(contentOf(file), "first");
    EXPECT_FALSE(readOnly(file));

    const std::string bigger(3 << 20, 'x');
    auto replaced = WriteFileAtomic(PathToUtf8(file), bigger);
    ASSERT_TRUE(replaced) << replaced.error().message();
    EXPECT_EQ(contentOf(file), bigger);
    ASSERT_TRUE(WriteFileAtomic(PathToUtf8(file), ""));
    EXPECT_EQ(contentOf(file), "");
    EXPECT_EQ(namesIn(folder), std::vector<std::string>{"конфиг.json"});
}

TEST_F(WindowsAtomicFile, ReadOnlyStandsInForTheMode) {
    const fs::path locked = folder / "locked.txt";
    ASSERT_TRUE(WriteFileAtomic(PathToUtf8(locked), "one", 0444));
    EXPECT_TRUE(readOnly(locked));
    // An existing file keeps what it had, whatever the mode says, and is
    // replaced even though it is read-only.
    auto replaced = WriteFileAtomic(PathToUtf8(locked), "two", 0666);
    ASSERT_TRUE(replaced) << replaced.error().message();
    EXPECT_EQ(contentOf(locked), "two");
    EXPECT_TRUE(readOnly(locked));

    const fs::path open = folder / "open.txt";
    ASSERT_TRUE(WriteFileAtomic(PathToUtf8(open), "one", 0644));
    ASSERT_TRUE(WriteFileAtomic(PathToUtf8(open), "two", 0444));
    EXPECT_FALSE(readOnly(open));
    EXPECT_EQ(namesIn(folder), (std::vector<std::string>{"locked.txt", "open.txt"}));
}

TEST_F(WindowsAtomicFile, FailuresLeaveNoTemporaryFile) {
    const fs::path taken = folder / PathFromUtf8("папка");
    fs::create_directories(taken / "inside");
    for (unsigned mode : {0666u, 0444u}) {  // a read-only temporary file takes more to remove
        auto overFolder = WriteFileAtomic(PathToUtf8(taken), "data", mode);
        ASSERT_FALSE(overFolder);
        EXPECT_TRUE(overFolder.error().message().starts_with("rename " + PathToUtf8(taken) + ": "))
            << overFolder.error().message();
    }
    EXPECT_TRUE(fs::is_directory(taken / "inside"));

    const fs::path lockedTarget = folder / "in-use.txt";
    std::ofstream(lockedTarget) << "old";
    HANDLE holder = ::CreateFileW(lockedTarget.wstring().c_str(), GENERIC_READ, 0, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(WriteFileAtomic(PathToUtf8(lockedTarget), "new"));
    ::CloseHandle(holder);
    EXPECT_EQ(contentOf(lockedTarget), "old");

    auto noFolder = WriteFileAtomic(PathToUtf8(folder / "missing" / "x.txt"), "data");
    ASSERT_FALSE(noFolder);
    EXPECT_TRUE(noFolder.error().message().starts_with("open ")) << noFolder.error().message();

    EXPECT_EQ(namesIn(folder), (std::vector<std::string>{"in-use.txt", "папка"}));
}

}  // namespace
}  // namespace tarnholt::platform
