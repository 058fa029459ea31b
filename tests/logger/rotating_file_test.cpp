/*
 * Tests the log file that replaces itself when full. A write opens the file if needed, appending
 * to an existing one; when the block would not fit, the current file is renamed with a time in its
 * name and a fresh one is started. Opening and rotating also start a cleanup of old copies in the
 * background, so tests that look at the folder afterwards wait for it first. A fixed clock makes
 * the copy names and ages predictable.
 */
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

// 5242880 bytes, as the refusal message below spells out.
constexpr std::size_t kMax = RotatingFile::kMaxSize;
// The name a rotation gives the old file under the fixed clock.
const std::string kBackupName = "launcher-2024-03-05T06-07-08.009.log";

class RotatingFileTest : public ::testing::Test {
protected:
    fs::path LogPath() const { return dir_.Path() / "launcher.log"; }
    RotatingFile::Clock FixedClock() const {
        return [] { return testing::FixedTime(); };
    }
    // Bare names of files and folders alike, so a test can compare the folder's whole content at
    // once.
    std::set<std::string> NamesInFolder() const {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir_.Path()))
            names.insert(entry.path().filename().string());
        return names;
    }

    TempDir dir_;
};

TEST_F(RotatingFileTest, AppendsToAnExistingLogAndReopensAfterClose) {
    // Together with the line break this makes exactly 1 MiB, well below the limit, so no rotation
    // is due.
    std::string existing(1024 * 1024 - 1, 'e');
    existing += '\n';
    WriteFile(LogPath(), existing);

    RotatingFile file(LogPath(), FixedClock());
    Progress<std::size_t> result = file.Write("hello\n");
    EXPECT_EQ(result.count, 6u);
    EXPECT_TRUE(result.status);
    ASSERT_TRUE(file.Close());
    // Writing after a close reopens the file and must append, not truncate.
    result = file.Write("again\n");
    EXPECT_TRUE(result.status);

    EXPECT_TRUE(ReadFile(LogPath()) == existing + "hello\nagain\n");
    EXPECT_EQ(NamesInFolder(), std::set<std::string>{"launcher.log"});
}

// The limit is stricter when a file is first opened than while it is open.
TEST_F(RotatingFileTest, RotatesWhenTheBlockWouldPassTheLimit) {
    struct Case {
        const char* name;
        std::size_t existing;  // 0: no file yet
        std::size_t first;     // written before the last block
        std::size_t last;
        bool rotates;
    };
    // For an existing file, kMax - 10 plus 10 reaches kMax and rotates, while kMax - 11 plus 10
    // stays one byte below. Once the file is open, reaching kMax exactly is allowed and only kMax
    // + 1 rotates.
    const Case cases[] = {
        {"existing log the block would fill exactly", kMax - 10, 0, 10, true},
        {"existing log with room for the block", kMax - 11, 0, 10, false},
        {"open log the block would fill exactly", 0, kMax - 10, 10, false},
        {"open log the block would pass", 0, kMax - 10, 11, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(LogPath());
        // Each case would produce the same copy name, so a leftover would spoil the check that no
        // rotation took place.
        fs::remove_all(dir_.Path() / kBackupName);
        std::string before;
        if (c.existing) {
            before.assign(c.existing, 'e');
            WriteFile(LogPath(), before);
        }
        RotatingFile file(LogPath(), FixedClock());
        if (c.first) {
            std::string first(c.first, 'f');
            ASSERT_TRUE(file.Write(first).status);
            before += first;
        }
        std::string last(c.last, 'l');
        Progress<std::size_t> result = file.Write(last);
        EXPECT_TRUE(result.status);
        EXPECT_EQ(result.count, c.last);
        file.WaitForCleanupForTest();

        if (c.rotates) {
            // Compared inside EXPECT_TRUE so that a mismatch does not print megabytes of text.
            EXPECT_TRUE(ReadFile(dir_.Path() / kBackupName) == before);
            EXPECT_EQ(ReadFile(LogPath()), last);
        } else {
            EXPECT_FALSE(fs::exists(dir_.Path() / kBackupName));
            EXPECT_TRUE(ReadFile(LogPath()) == before + last);
        }
    }
}

TEST_F(RotatingFileTest, NewFileKeepsTheRenamedFilesPermissionsOrIsPrivate) {
    {
        // The inner scope destroys this object before the log is removed and replaced below.
        RotatingFile file(LogPath(), FixedClock());
        ASSERT_TRUE(file.Write("fresh\n").status);
    }
    // A log made from nothing is readable and writable by its owner only.
    EXPECT_EQ(fs::status(LogPath()).permissions(), fs::perms::owner_read | fs::perms::owner_write);

    fs::remove(LogPath());
    // One byte short of the limit, so the 8-byte write below must rotate.
    WriteFile(LogPath(), std::string(kMax - 1, 'e'));
    const auto shared = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;
    fs::permissions(LogPath(), shared);
    RotatingFile file(LogPath(), FixedClock());
    ASSERT_TRUE(file.Write("rotated\n").status);
    // Without a rotation the permissions check below would pass trivially, on the old file itself.
    ASSERT_TRUE(fs::exists(dir_.Path() / kBackupName));
    EXPECT_EQ(fs::status(LogPath()).permissions(), shared);
}

TEST_F(RotatingFileTest, RefusesABlockLongerThanTheLimit) {
    RotatingFile file(LogPath(), FixedClock());
    Progress<std::size_t> result = file.Write(std::string(kMax + 1, 'x'));
    EXPECT_EQ(result.count, 0u);
    ASSERT_FALSE(result.status);
    EXPECT_EQ(result.status.error().Message(),
              "write length 5242881 exceeds maximum file size 5242880");
    // The refusal comes before anything is opened, so no empty log is left behind.
    EXPECT_FALSE(fs::exists(LogPath()));

    // A block of exactly the limit fits a fresh file.
    result = file.Write(std::string(kMax, 'x'));
    EXPECT_TRUE(result.status);
    EXPECT_EQ(fs::file_size(LogPath()), kMax);
}

TEST_F(RotatingFileTest, FolderThatCannotBeMadeFailsThisWriteOnly) {
    fs::path blocker = dir_.Path() / "blocker";
    WriteFile(blocker, "a file where the folder should be");
    // Two missing levels, "logs" below a plain file, so creating the folders fails.
    fs::path path = blocker / "logs" / "launcher.log";
    RotatingFile file(path, FixedClock());

    Progress<std::size_t> result = file.Write("first\n");
    ASSERT_FALSE(result.status);
    EXPECT_EQ(result.count, 0u);
    // Only the start is compared, as the rest depends on the path and the system's error text.
    EXPECT_TRUE(result.status.error().Message().starts_with(
        "can't make directories for new logfile: mkdir "))
        << result.status.error().Message();

    fs::remove(blocker);
    // The same object tries again from the start; a failed write leaves no lasting error.
    result = file.Write("second\n");
    EXPECT_TRUE(result.status);
    EXPECT_EQ(ReadFile(path), "second\n");
}

// A copy must pass both rules to survive: be among the three newest and be no older than ninety
// days.
TEST_F(RotatingFileTest, CleanupKeepsTheThreeNewestCopiesWithinNinetyDays) {
    // Names that resemble copies but do not parse as such: no time, month 13, another stem, a
    // further extension. Cleanup must leave them alone despite their age.
    const std::set<std::string> bystanders = {
        "launcher-notes.log",
        "launcher-2024-13-01T00-00-00.000.log",
        "other-2020-01-01T00-00-00.000.log",
        "launcher-2020-01-01T00-00-00.000.log.gz",
    };
    // A larger age gives an earlier time in the name. The name decides, since all these files are
    // created just now.
    auto copy_name = [](std::chrono::milliseconds age) {
        return "launcher-" + FormatBackupTime(testing::FixedTime(-age)) + ".log";
    };
    struct Case {
        const char* name;
        std::vector<std::chrono::milliseconds> ages;  // of the copies present beforehand
        bool rotate;
        std::vector<std::chrono::milliseconds> survivors;
    };
    // In the first case the rotation adds a copy of age 0h, making five, and 3h and 4h go. In the
    // second there are only three copies, yet the one of 91 days goes for its age. The third shows
    // that cleanup does not depend on a rotation.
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
        for (const auto& entry : fs::directory_iterator(dir_.Path())) fs::remove_all(entry.path());
        for (const auto& name : bystanders) WriteFile(dir_.Path() / name, "keep me");
        // A folder with an old copy's name is not a copy.
        fs::create_directory(dir_.Path() / copy_name(100 * 24h));
        for (auto age : c.ages) WriteFile(dir_.Path() / copy_name(age), "old");
        // kMax - 3 plus the 9 bytes written below passes the limit; the small file has ample room.
        WriteFile(LogPath(), c.rotate ? std::string(kMax - 3, 'e') : std::string("small\n"));

        RotatingFile file(LogPath(), FixedClock());
        ASSERT_TRUE(file.Write("new line\n").status);
        file.WaitForCleanupForTest();

        std::set<std::string> want = bystanders;
        want.insert("launcher.log");
        want.insert(copy_name(100 * 24h));
        for (auto age : c.survivors) want.insert(copy_name(age));
        // Comparing the full set catches both a copy kept too long and a file wrongly deleted.
        EXPECT_EQ(NamesInFolder(), want);
    }
}

}  // namespace
}  // namespace tarnholt::logger
