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

// Binary mode keeps the bytes as stored; text mode on Windows would turn "\r\n" into "\n" and hide
// a difference.
std::string ContentOf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream out;
    out << in.rdbuf();
    return out.str();
}

// Sorted because a directory iterator promises no order. The names compare as UTF-8 bytes, which
// puts Latin names before Cyrillic ones.
std::vector<std::string> NamesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
        names.push_back(PathToUtf8(e.path().filename()));
    std::sort(names.begin(), names.end());
    return names;
}

// The failure value has every bit set, so without the first test a missing file would read as
// read-only.
bool ReadOnly(const fs::path& path) {
    DWORD attributes = ::GetFileAttributesW(path.wstring().c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY);
}

// Works in a folder with a Cyrillic name, so each path given to WriteFileAtomic has to survive the
// way from UTF-8 to the wide Windows form.
class WindowsAtomicFile : public ::testing::Test {
protected:
    void SetUp() override { fs::create_directories(folder_); }
    void TearDown() override {
        // Read-only files would keep WinTempDir from removing its folder.
        for (const auto& e : fs::recursive_directory_iterator(dir_.Path()))
            ::SetFileAttributesW(e.path().wstring().c_str(), FILE_ATTRIBUTE_NORMAL);
    }

    // Must stay above `folder_`, whose initialiser uses it: members are initialised in the order
    // they are declared.
    testing::WinTempDir dir_;
    fs::path folder_ = dir_.Path() / PathFromUtf8("настройки");
};

TEST_F(WindowsAtomicFile, WritesANewFileThenReplacesIt) {
    const fs::path file = folder_ / PathFromUtf8("конфиг.json");
    ASSERT_TRUE(WriteFileAtomic(PathToUtf8(file), "first"));
    EXPECT_EQ(ContentOf(file), "first");
    EXPECT_FALSE(ReadOnly(file));

    // 3 MiB over five bytes, then nothing over 3 MiB: the file has to take the exact new length
    // both when growing and when shrinking.
    const std::string bigger(3 << 20, 'x');
    auto replaced = WriteFileAtomic(PathToUtf8(file), bigger);
    ASSERT_TRUE(replaced) << replaced.error().Message();
    EXPECT_EQ(ContentOf(file), bigger);
    ASSERT_TRUE(WriteFileAtomic(PathToUtf8(file), ""));
    EXPECT_EQ(ContentOf(file), "");
    // The target is the only name left, so none of the three writes left its temporary file
    // behind.
    EXPECT_EQ(NamesIn(folder_), std::vector<std::string>{"конфиг.json"});
}

TEST_F(WindowsAtomicFile, ReadOnlyStandsInForTheMode) {
    const fs::path locked = folder_ / "locked.txt";
    // 0444 has no write bit, which makes a new file read-only; 0644 below has one and leaves the
    // attribute off.
    ASSERT_TRUE(WriteFileAtomic(PathToUtf8(locked), "one", 0444));
    EXPECT_TRUE(ReadOnly(locked));
    // An existing file keeps what it had, whatever the mode says, and is
    // replaced even though it is read-only.
    auto replaced = WriteFileAtomic(PathToUtf8(locked), "two", 0666);
    ASSERT_TRUE(replaced) << replaced.error().Message();
    EXPECT_EQ(ContentOf(locked), "two");
    EXPECT_TRUE(ReadOnly(locked));

    const fs::path open = folder_ / "open.txt";
    ASSERT_TRUE(WriteFileAtomic(PathToUtf8(open), "one", 0644));
    // The reverse case: a writable file stays writable although the mode asks for 0444.
    ASSERT_TRUE(WriteFileAtomic(PathToUtf8(open), "two", 0444));
    EXPECT_FALSE(ReadOnly(open));
    EXPECT_EQ(NamesIn(folder_), (std::vector<std::string>{"locked.txt", "open.txt"}));
}

// Goes through three failures: a target that is a folder, a target held open by someone else, and
// a parent folder that does not exist.
TEST_F(WindowsAtomicFile, FailuresLeaveNoTemporaryFile) {
    const fs::path taken = folder_ / PathFromUtf8("папка");
    fs::create_directories(taken / "inside");
    for (unsigned mode : {0666u, 0444u}) {  // a read-only temporary file takes more to remove
        auto over_folder = WriteFileAtomic(PathToUtf8(taken), "data", mode);
        ASSERT_FALSE(over_folder);
        // The message starts with "rename", so the failure comes at the last step, when the
        // temporary file already exists and has to be removed.
        EXPECT_TRUE(over_folder.error().Message().starts_with("rename " + PathToUtf8(taken) + ": "))
            << over_folder.error().Message();
    }
    EXPECT_TRUE(fs::is_directory(taken / "inside"));

    const fs::path locked_target = folder_ / "in-use.txt";
    // The unnamed stream closes at the end of this statement, so it does not stand in the way of
    // the exclusive open below.
    std::ofstream(locked_target) << "old";
    // Share mode 0 keeps others from opening, replacing or deleting the file until the handle is
    // closed. The content can therefore be read back only after CloseHandle.
    HANDLE holder = ::CreateFileW(locked_target.wstring().c_str(), GENERIC_READ, 0, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(WriteFileAtomic(PathToUtf8(locked_target), "new"));
    ::CloseHandle(holder);
    EXPECT_EQ(ContentOf(locked_target), "old");

    // The parent is not created on the way, so this already fails on opening; the final listing
    // shows no "missing" folder either.
    auto no_folder = WriteFileAtomic(PathToUtf8(folder_ / "missing" / "x.txt"), "data");
    ASSERT_FALSE(no_folder);
    EXPECT_TRUE(no_folder.error().Message().starts_with("open ")) << no_folder.error().Message();

    EXPECT_EQ(NamesIn(folder_), (std::vector<std::string>{"in-use.txt", "папка"}));
}

}  // namespace
}  // namespace tarnholt::platform
