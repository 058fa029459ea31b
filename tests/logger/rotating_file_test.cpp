#include "logger/rotating_file.h"

#include <set>

#include <gtest/gtest.h>

#include "fakes.h"
#include "support/temp_dir.h"

namespace tarnholt::logger {
namespace {

namespace fs = std::filesystem;
using tarnholt::testing::ReadFile;
using tarnholt::testing::TempDir;
using tarnholt::testing::WriteFile;
using namespace std::chrono_literals;

constexpr std::size_t kMax = RotatingFile::kMaxSize;
const std::string kBackupName = "launcher-2024-03-05T06-07-08.009.log";

class RotatingFileTest : public ::testing::Test {
protected:
    fs::path logPath() const { return dir.path() / "launcher.log"; }
    RotatingFile::Clock fixedClock() const {
        return [] { return testing::FixedTime(); };
    }
    std::set<std::string> namesInFolder() const {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir.path()))
            names.insert(entry.path().filename().string());
        return names;
    }

    TempDir dir;
};

TEST_F(RotatingFileTest, AppendsToAnExistingLogAndReopensAfterClose) {
    std::string existing(1024 * 1024 - 1, 'e');
    existing += '\n';
    WriteFile(logPath(), existing);

    RotatingFile file(logPath(), fixedClock());
    WriteResult result = file.Write("hello\n");
    EXPECT_EQ(result.count, 6u);
    EXPECT_TRUE(result.status);
    ASSERT_TRUE(file.Close());
    result = file.Write("again\n");
    EXPECT_TRUE(result.status);

    EXPECT_TRUE(ReadFile(logPath()) == existing + "hello\nagain\n");
    EXPECT_EQ(namesInFolder(), std::set<std::string>{"launcher.log"});
}

TEST_F(RotatingFileTest, RotatesWhenTheBlockWouldPassTheLimit) {
    struct Case {
        const char* name;
        std::size_t existing;  // 0: no file yet
        std::size_t first;     // written before the last block
        std::size_t last;
        bool rotates;
    };
    const Case cases[] = {
        {"existing log the block would fill exactly", kMax - 10, 0, 10, true},
        {"existing log with room for the block", kMax - 11, 0, 10, false},
        {"open log the block would fill exactly", 0, kMax - 10, 10, false},
        {"open log the block would pass", 0, kMax - 10, 11, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(logPath());
        fs::remove_all(dir.path() / kBackupName);
        std::string before;
        if (c.existing) {
            before.assign(c.existing, 'e');
            WriteFile(logPath(), before);
        }
        RotatingFile file(logPath(), fixedClock());
        if (c.first) {
            std::string first(c.first, 'f');
            ASSERT_TRUE(file.Write(first).status);
            before += first;
        }
        std::string last(c.last, 'l');
        WriteResult result = file.Write(last);
        EXPECT_TRUE(result.status);
        EXPECT_EQ(result.count, c.last);
        file.WaitForCleanupForTest();

        if (c.rotates) {
            EXPECT_TRUE(ReadFile(dir.path() / kBackupName) == before);
            EXPECT_EQ(ReadFile(logPath()), last);
        } else {
            EXPECT_FALSE(fs::exists(dir.path() / kBackupName));
            EXPECT_TRUE(ReadFile(logPath()) == before + last);
        }
    }
}

TEST_F(RotatingFileTest, NewFileKeepsTheRenamedFilesPermissionsOrIsPrivate) {
    {
        RotatingFile file(logPath(), fixedClock());
        ASSERT_TRUE(file.Write("fresh\n").status);
    }
    EXPECT_EQ(fs::status(logPath()).permissions(), fs::perms::owner_read | fs::perms::owner_write);

    fs::remove(logPath());
    WriteFile(logPath(), std::string(kMax - 1, 'e'));
    const auto shared = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;
    fs::permissions(logPath(), shared);
    RotatingFile file(logPath(), fixedClock());
    ASSERT_TRUE(file.Write("rotated\n").status);
    ASSERT_TRUE(fs::exists(dir.path() / kBackupName));
    EXPECT_EQ(fs::status(logPath()).permissions(), shared);
}

TEST_F(RotatingFileTest, RefusesABlockLongerThanTheLimit) {
    RotatingFile file(logPath(), fixedClock());
    WriteResult result = file.Write(std::string(kMax + 1, 'x'));
    EXPECT_EQ(result.count, 0u);
    ASSERT_FALSE(result.status);
    EXPECT_EQ(result.status.error().message(),
              "write length 5242881 exceeds maximum file size 5242880");
    EXPECT_FALSE(fs::exists(logPath()));

    // A block of exactly the limit fits a fresh file.
    result = file.Write(std::string(kMax, 'x'));
    EXPECT_TRUE(result.status);
    EXPECT_EQ(fs::file_size(logPath()), kMax);
}

TEST_F(RotatingFileTest, FolderThatCannotBeMadeFailsThisWriteOnly) {
    fs::path blocker = dir.path() / "blocker";
    WriteFile(blocker, "a file where the folder should be");
    fs::path path = blocker / "logs" / "launcher.log";
    RotatingFile file(path, fixedClock());

    WriteResult result = file.Write("first\n");
    ASSERT_FALSE(result.status);
    EXPECT_EQ(result.count, 0u);
    EXPECT_TRUE(result.status.error().message().starts_with(
        "can't make directories for new logfile: mkdir "))
        << result.status.error().message();

    fs::remove(blocker);
    result = file.Write("second\n");
    EXPECT_TRUE(result.status);
    EXPECT_EQ(ReadFile(path), "second\n");
}

TEST_F(RotatingFileTest, CleanupKeepsTheThreeNewestCopiesWithinNinetyDays) {
    const std::set<std::string> bystanders = {
        "launcher-notes.log",
        "launcher-2024-13-01T00-00-00.000.log",
        "other-2020-01-01T00-00-00.000.log",
        "launcher-2020-01-01T00-00-00.000.log.gz",
    };
    auto copyName = [](std::chrono::milliseconds age) {
        return "launcher-" + FormatBackupTime(testing::FixedTime(-age)) + ".log";
    };
    struct Case {
        const char* name;
        std::vector<std::chrono::milliseconds> ages;  // of the copies present beforehand
        bool rotate;
        std::vector<std::chrono::milliseconds> survivors;
    };
    const Case cases[] = {
        {"five copies after rotation: the two oldest go", {1h, 2h, 3h, 4h}, true, {0h, 1h, 2h}},
        {"an old copy goes even among the three newest",
         {89 * 24h, 91 * 24h},
         true,
         {0h, 89 * 24h}},
        {"opening the existing log cleans up too", {1h, 2h, 3h, 4h, 91 * 24h}, false, {1h, 2h, 3h}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& entry : fs::directory_iterator(dir.path())) fs::remove_all(entry.path());
        for (const auto& name : bystanders) WriteFile(dir.path() / name, "keep me");
        // A folder with an old copy's name is not a copy.
        fs::create_directory(dir.path() / copyName(100 * 24h));
        for (auto age : c.ages) WriteFile(dir.path() / copyName(age), "old");
        WriteFile(logPath(), c.rotate ? std::string(kMax - 3, 'e') : std::string("small\n"));

        RotatingFile file(logPath(), fixedClock());
        ASSERT_TRUE(file.Write("new line\n").status);
        file.WaitForCleanupForTest();

        std::set<std::string> want = bystanders;
        want.insert("launcher.log");
        want.insert(copyName(100 * 24h));
        for (auto age : c.survivors) want.insert(copyName(age));
        EXPECT_EQ(namesInFolder(), want);
    }
}

}  // namespace
}  // namespace tarnholt::logger
