/*
 * Checks the store of remembered file MD5s, and the plain file hasher, against real files in a
 * temporary folder. Most tests write a file with a chosen modification time, ask a Snapshot for
 * its MD5, change content, size or time behind its back and look at which MD5 comes back. Where
 * entries have to survive on disk, one object saves them and a second one loads them, so nothing
 * is carried over in memory. An MD5 that fits no content serves as a marker: when it comes back,
 * the answer came from an entry and the file was not read.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/client/hash_file.h"
#include "app/client/snapshot.h"
#include "platform/md5.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

namespace tarnholt::client {
namespace {

namespace fs = std::filesystem;
using platform::Md5Hex;
using testing::LogCapture;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

constexpr int64_t kSeconds = 1'700'000'000;  // 2023-11-14T22:13:20Z
constexpr const char* kFile = "dawn/a.bin";
// Well formed, but not the MD5 of the contents written here, so getting it back proves that an
// entry answered.
constexpr const char* kFakeMd5 = "0123456789abcdef0123456789abcdef";

// file_clock has an epoch of its own, so a Unix time must go through from_sys. The sum is kept in
// nanoseconds because the tests depend on differences of a single one.
fs::file_time_type FileTime(int64_t seconds, int64_t nanos) {
    using namespace std::chrono;
    return file_clock::from_sys(
        sys_time<nanoseconds>(std::chrono::seconds(seconds) + nanoseconds(nanos)));
}

// All nine fractional digits are used, so a store that cut the time to micro- or milliseconds
// would no longer match the file.
const fs::file_time_type kTime = FileTime(kSeconds, 123'456'789);

// Gives each test its own home with the client folder "dawn" already in it. The folder has to be
// made here because Save does not create it.
class SnapshotTest : public ::testing::Test {
protected:
    SnapshotTest() { fs::create_directories(home_.Path() / "dawn"); }

    fs::path At(const std::string& relative) const { return home_.Path() / relative; }
    fs::path SnapshotPath() const { return At("dawn/launcher_snapshot.json"); }
    // The snapshot file is not read here: a test that wants the saved entries calls Load itself.
    std::unique_ptr<Snapshot> Fresh() const {
        return std::make_unique<Snapshot>(home_.Str(), "dawn");
    }

    // The time is set after the write, since writing moves the modification time; in the other
    // order the chosen time would be lost.
    void Put(const std::string& relative, const std::string& content,
             fs::file_time_type time) const {
        WriteFile(At(relative), content);
        fs::last_write_time(At(relative), time);
    }

    // A failed hash is reported but does not end the test; the "<error>" it returns then fails the
    // caller's comparison too. A missing file is no failure and comes back as an empty string.
    std::string Md5Of(Snapshot& snap, const std::string& relative) const {
        auto md5 = snap.FileMd5(relative);
        EXPECT_TRUE(md5) << (md5 ? "" : md5.error().Message());
        return md5.value_or("<error>");
    }

    TempDir home_;
};

// Proof that Save wrote nothing: the file is the very one left behind (an
// atomic replacement would carry a new modification time).
class Untouched {
public:
    // The file must exist already, or setting its time throws. The time goes far into the past, so
    // a rewrite shows even if it brings the same bytes.
    explicit Untouched(fs::path path) : path_(std::move(path)) {
        fs::last_write_time(path_, FileTime(1'000'000'000, 0));
        content_ = ReadFile(path_);
    }
    void Check() const {
        // A fatal failure leaves only this method, which is enough to keep the next line from
        // throwing on a missing file.
        ASSERT_TRUE(fs::exists(path_));
        EXPECT_EQ(fs::last_write_time(path_), FileTime(1'000'000'000, 0));
        EXPECT_EQ(ReadFile(path_), content_);
    }

private:
    fs::path path_;
    std::string content_;
};

// An entry is matched by size and time, not by content: "xyz" has the three bytes of "abc", so
// with the time restored the MD5 of "abc" still comes back. One nanosecond or one byte of
// difference makes the file be read again.
TEST_F(SnapshotTest, RememberedMd5IsTrustedOnlyWhileSizeAndTimeAreTheSameInstant) {
    struct Case {
        const char* what;
        std::string content;
        fs::file_time_type time;
        std::string want;
    };
    const Case cases[] = {
        {"content swapped, size and time restored", "xyz", kTime, Md5Hex("abc")},
        {"one nanosecond later", "xyz", kTime + std::chrono::nanoseconds(1), Md5Hex("xyz")},
        {"size changed, time restored", "abcd", kTime, Md5Hex("abcd")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Put(kFile, "abc", kTime);
        // A new snapshot for each case, so that no entry of the case before can answer.
        auto snap = Fresh();
        ASSERT_EQ(Md5Of(*snap, kFile), Md5Hex("abc"));
        Put(kFile, c.content, c.time);
        EXPECT_EQ(Md5Of(*snap, kFile), c.want);
    }
}

TEST_F(SnapshotTest, TouchedFileIsHashedAgainAndItsEntryTakesTheNewTime) {
    Put(kFile, "abc", kTime);
    auto snap = Fresh();
    ASSERT_EQ(Md5Of(*snap, kFile), Md5Hex("abc"));

    const auto touched = kTime + std::chrono::seconds(5);
    // Only the time moves, so the right MD5 below does not yet show what the entry holds. The swap
    // to "xyz" under the new time does.
    fs::last_write_time(At(kFile), touched);
    EXPECT_EQ(Md5Of(*snap, kFile), Md5Hex("abc"));

    // Had the entry kept the old time, this would be hashed as "xyz".
    Put(kFile, "xyz", touched);
    EXPECT_EQ(Md5Of(*snap, kFile), Md5Hex("abc"));
}

// Entries read back from a file written in another zone; the one without an
// MD5 is hashed although size and time match.
TEST_F(SnapshotTest, LoadedEntriesAreTrustedButNeverAnEmptyMd5) {
    Put("dawn/empty-md5.bin", "abc", kTime);
    Put("dawn/known.bin", "abc", kTime);
    // All three times name the instant of kTime: 00:13:20 less two hours and 12:13:20 plus ten
    // hours are both 22:13:20Z on 14 November. Comparing the text or the local time would reject
    // these entries.
    WriteFile(SnapshotPath(), R"([
        {"path": "dawn/empty-md5.bin", "last_modified": "2023-11-15T00:13:20.123456789+02:00", "md5": "", "size": 3},
        {"path": "dawn/known.bin", "last_modified": "2023-11-14T12:13:20.123456789-10:00", "md5": "0000", "size": 3},
        {"path": "dawn/known.bin", "last_modified": "2023-11-15T00:13:20.123456789+02:00", "md5": ")" +
                                  std::string(kFakeMd5) + R"(", "size": 3}
    ])");
    auto snap = Fresh();
    ASSERT_TRUE(snap->Load());
    EXPECT_EQ(snap->FileMd5Cached("dawn/known.bin", true), kFakeMd5);  // the later duplicate
    EXPECT_EQ(Md5Of(*snap, "dawn/known.bin"), kFakeMd5);
    EXPECT_EQ(Md5Of(*snap, "dawn/empty-md5.bin"), Md5Hex("abc"));

    auto remembered = Fresh();
    // The same rule for an entry made in memory: an empty MD5 is accepted without an error, but
    // the next request still hashes the file.
    ASSERT_TRUE(remembered->RememberMd5("dawn/empty-md5.bin", ""));
    EXPECT_EQ(Md5Of(*remembered, "dawn/empty-md5.bin"), Md5Hex("abc"));
}

TEST_F(SnapshotTest, MissingFileGivesNoMd5AndChangesNothing) {
    Put(kFile, "abc", kTime);
    {
        auto snap = Fresh();
        ASSERT_TRUE(snap->RememberMd5(kFile, kFakeMd5));
        ASSERT_TRUE(snap->RememberMd5("dawn/never.bin", kFakeMd5));  // nothing to remember
        ASSERT_TRUE(snap->Save());
    }
    fs::remove(At(kFile));
    Untouched file(SnapshotPath());

    auto snap = Fresh();
    ASSERT_TRUE(snap->Load());
    // Three ways to be missing: a file with an entry, one that never got an entry, and one whose
    // folder does not exist. Each is a success with an empty string, which keeps absence apart
    // from a read error.
    for (const char* path : {kFile, "dawn/never.bin", "nowhere/x.bin"}) {
        auto md5 = snap->FileMd5(path);
        ASSERT_TRUE(md5) << path;
        EXPECT_EQ(*md5, "") << path;
    }
    EXPECT_EQ(snap->FileMd5Cached(kFile, false), kFakeMd5);  // the entry outlives its file
    // With true the file on disk counts as well, so the deleted file gives nothing although its
    // entry is still held.
    EXPECT_EQ(snap->FileMd5Cached(kFile, true), "");
    EXPECT_EQ(snap->FileMd5Cached("dawn/never.bin", false), "");
    // The lookups above must not have marked the snapshot as changed, or this would replace the
    // file and Check would see a new time.
    ASSERT_TRUE(snap->Save());
    file.Check();
}

TEST_F(SnapshotTest, SaveAfterLoadOfUnchangedFilesWritesNothing) {
    Put("dawn/a.bin", "abc", kTime);
    // One nanosecond past the second, .000000001 as a fraction: were the zeros or the last digit
    // lost in the text, the reloaded entry would not match and the file would be written again.
    Put("dawn/sub/b.bin", "defg", FileTime(kSeconds, 1));
    {
        auto snap = Fresh();
        Md5Of(*snap, "dawn/a.bin");
        Md5Of(*snap, "dawn/sub/b.bin");
        ASSERT_TRUE(snap->Save());
    }
    Untouched file(SnapshotPath());

    auto snap = Fresh();
    ASSERT_TRUE(snap->Load());
    EXPECT_EQ(Md5Of(*snap, "dawn/a.bin"), Md5Hex("abc"));
    EXPECT_EQ(Md5Of(*snap, "dawn/sub/b.bin"), Md5Hex("defg"));
    ASSERT_TRUE(snap->Save());
    file.Check();
}

TEST_F(SnapshotTest, NanosecondTimeSurvivesSaveAndReload) {
    Put(kFile, "abc", kTime);
    {
        auto snap = Fresh();
        ASSERT_EQ(Md5Of(*snap, kFile), Md5Hex("abc"));
        ASSERT_TRUE(snap->Save());
    }
    // With the content swapped under the same time, the MD5 of "abc" can only come from the saved
    // entry, and only if its time came back exact.
    Put(kFile, "xyz", kTime);
    auto snap = Fresh();
    ASSERT_TRUE(snap->Load());
    EXPECT_EQ(Md5Of(*snap, kFile), Md5Hex("abc"));
}

TEST_F(SnapshotTest, UndecodableSnapshotIsDeletedLoggedAndEmpty) {
    Put(kFile, "abc", kTime);
    // Valid in itself and matching the file's size and time, so if any part of a broken text were
    // kept, kFakeMd5 would show up below.
    const std::string entry =
        R"({"path": "dawn/a.bin", "last_modified": "2023-11-14T22:13:20.123456789Z", "md5": ")" +
        std::string(kFakeMd5) + R"(", "size": 3})";
    const std::string cases[] = {
        entry,                                       // an object, not an array
        "[" + entry + ",",                           // cut short
        R"([{"path": "dawn/a.bin", "size": "3"}])",  // a member of the wrong type
        R"([{"path": "dawn/a.bin", "last_modified": "yesterday"}])",
    };
    for (const auto& text : cases) {
        SCOPED_TRACE(text);
        WriteFile(SnapshotPath(), text);
        LogCapture log;
        auto snap = Fresh();
        // Corruption is no error to the caller: Load succeeds with no entries, and the log line
        // and the deleted file are the traces of it.
        ASSERT_TRUE(snap->Load());
        EXPECT_FALSE(fs::exists(SnapshotPath()));
        EXPECT_TRUE(log.Contains("snapshot file " + snap->File() + " is corrupted: "));
        EXPECT_EQ(snap->FileMd5Cached(kFile, false), "");
        EXPECT_EQ(Md5Of(*snap, kFile), Md5Hex("abc"));
    }
}

TEST_F(SnapshotTest, UnreadableSnapshotIsAnError) {
    // A folder in the file's place makes reading fail whatever rights the test runs with, while
    // taking away read permission would not stop root.
    fs::create_directories(SnapshotPath());
    auto snap = Fresh();
    EXPECT_FALSE(snap->Load());
    EXPECT_TRUE(fs::is_directory(SnapshotPath()));  // not mistaken for a corrupted file

    LogCapture log;
    snap->LoadSafe();
    EXPECT_TRUE(log.Contains("error loading snapshot " + snap->File()));
}

TEST_F(SnapshotTest, FailedSaveKeepsTheChangesForTheNextOne) {
    Put("dawn/a.bin", "abc", kTime);
    Snapshot snap(home_.Str(), "gone");
    ASSERT_TRUE(snap.RememberMd5("dawn/a.bin", kFakeMd5));

    EXPECT_FALSE(snap.Save());  // the client folder is not made here
    {
        LogCapture log;
        snap.SaveSafe();
        EXPECT_TRUE(log.Contains("error saving snapshot " + snap.File() + ": "));
    }
    fs::create_directories(At("gone"));
    // The entry was not touched after the failed saves, so the reload below shows that a failure
    // leaves the change pending.
    ASSERT_TRUE(snap.Save());
    Snapshot reloaded(home_.Str(), "gone");
    ASSERT_TRUE(reloaded.Load());
    EXPECT_EQ(reloaded.FileMd5Cached("dawn/a.bin", true), kFakeMd5);
}

// The local zone for one test (tzset: localtime_r does not look again).
class LocalZone {
public:
    explicit LocalZone(const char* tz) {
        // Copied at once, because setenv may change what getenv's pointer refers to. An unset TZ
        // stays nullopt, so the destructor can unset it again instead of leaving it empty.
        if (const char* old = std::getenv("TZ")) old_ = old;
        ::setenv("TZ", tz, 1);
        ::tzset();
    }
    ~LocalZone() {
        if (old_) {
            ::setenv("TZ", old_->c_str(), 1);
        } else {
            ::unsetenv("TZ");
        }
        ::tzset();
    }

private:
    std::optional<std::string> old_;
};

TEST_F(SnapshotTest, WrittenFormat) {
    struct Case {
        const char* zone;
        const char* time;
    };
    // POSIX zones count westward, so "-3:30" lies east of Greenwich: 22:13:20Z becomes 01:43:20 on
    // the next day, and "<-05>5" gives 17:13:20. A zero offset is written as Z.
    const Case cases[] = {
        {"<+0330>-3:30", "2023-11-15T01:43:20.1234567+03:30"},
        {"<-05>5", "2023-11-14T17:13:20.1234567-05:00"},
        {"UTC0", "2023-11-14T22:13:20.1234567Z"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.zone);
        LocalZone zone(c.zone);
        // 123456700 nanoseconds: the two trailing zeros are dropped in the file, which leaves
        // .1234567.
        Put(kFile, "abc", FileTime(kSeconds, 123'456'700));
        auto snap = Fresh();
        ASSERT_TRUE(snap->RememberMd5(kFile, kFakeMd5));
        ASSERT_TRUE(snap->Save());
        EXPECT_EQ(ReadFile(SnapshotPath()),
                  std::string("[\n\t{\n\t\t\"path\": \"dawn/a.bin\",\n\t\t\"last_modified\": \"") +
                      c.time + "\",\n\t\t\"md5\": \"" + kFakeMd5 + "\",\n\t\t\"size\": 3\n\t}\n]");
    }

    auto snap = Fresh();
    ASSERT_TRUE(snap->Load());
    // Removing the last entry counts as a change, so Save writes an empty array and does not leave
    // the old file standing.
    snap->Forgot(kFile);
    ASSERT_TRUE(snap->Save());
    EXPECT_EQ(ReadFile(SnapshotPath()), "[]");
}

TEST_F(SnapshotTest, FailedHashForgetsTheEntry) {
    fs::create_directories(At("dawn/dir"));
    auto snap = Fresh();
    ASSERT_TRUE(snap->RememberMd5("dawn/dir", kFakeMd5));
    // Moves the folder's time away from the remembered one, so the entry cannot answer and FileMd5
    // has to read a folder, which fails.
    fs::last_write_time(At("dawn/dir"), kTime);
    EXPECT_FALSE(snap->FileMd5("dawn/dir"));
    EXPECT_EQ(snap->FileMd5Cached("dawn/dir", false), "");
}

TEST(HashFileTest, WholeFileMissingFileAndErrors) {
    TempDir dir;
    std::string big(600 * 1024 + 7, '\0');  // over two read buffers
    // The byte depends on i modulo 2^21, so the pattern does not repeat within these 614407 bytes,
    // and a buffer skipped, doubled or swapped changes the digest.
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>((i * 2654435761u) >> 13);
    WriteFile(dir / "big.bin", big);
    WriteFile(dir / "empty.bin", "");
    fs::create_directories(dir / "folder");

    auto md5 = HashFile((dir / "big.bin").string());
    ASSERT_TRUE(md5);
    EXPECT_EQ(*md5, Md5Hex(big));
    md5 = HashFile((dir / "empty.bin").string());
    ASSERT_TRUE(md5);
    // The MD5 of no bytes at all: an empty file stays distinct from a missing one, which gives an
    // empty string.
    EXPECT_EQ(*md5, "d41d8cd98f00b204e9800998ecf8427e");
    md5 = HashFile((dir / "missing.bin").string());
    ASSERT_TRUE(md5);
    EXPECT_EQ(*md5, "");
    EXPECT_FALSE(HashFile((dir / "folder").string()));
}

// Four workers on their own files, as in a preparation run; every operation
// must see and leave consistent state, and the saved file holds the outcome.
TEST_F(SnapshotTest, ConcurrentWorkersOnDistinctFiles) {
    constexpr int kWorkers = 4;
    constexpr int kFiles = 30;
    auto path = [](int worker, int i) {
        return "dawn/w" + std::to_string(worker) + "/f" + std::to_string(i);
    };
    auto content = [](int worker, int i) {
        return "worker " + std::to_string(worker) + " file " + std::to_string(i);
    };
    // i % 3: 0 hashed, 1 remembered as kFakeMd5, 2 forgotten
    auto expected = [&](int worker, int i) {
        return i % 3 == 0   ? Md5Hex(content(worker, i))
               : i % 3 == 1 ? std::string(kFakeMd5)
                            : std::string();
    };
    for (int w = 0; w < kWorkers; ++w)
        for (int i = 0; i < kFiles; ++i) Put(path(w, i), content(w, i), kTime);

    auto snap = Fresh();
    std::vector<std::thread> workers;
    for (int w = 0; w < kWorkers; ++w) {
        // w is copied because the loop moves on while the thread runs; what is taken by reference
        // lives until after the join.
        workers.emplace_back([&, w] {
            for (int i = 0; i < kFiles; ++i) {
                const std::string p = path(w, i);
                auto md5 = snap->FileMd5(p);
                EXPECT_TRUE(md5 && *md5 == Md5Hex(content(w, i))) << p;
                if (i % 3 == 1) {
                    EXPECT_TRUE(snap->RememberMd5(p, kFakeMd5)) << p;
                } else if (i % 3 == 2) {
                    snap->Forgot(p);
                }
                EXPECT_EQ(snap->FileMd5Cached(p, true), expected(w, i)) << p;
            }
            // Saves overlap with the other workers' changes, yet the file left at the end must
            // hold the outcome of all 120 files.
            EXPECT_TRUE(snap->Save());
        });
    }
    for (auto& t : workers) t.join();

    auto reloaded = Fresh();
    ASSERT_TRUE(reloaded->Load());
    for (int w = 0; w < kWorkers; ++w)
        for (int i = 0; i < kFiles; ++i)
            EXPECT_EQ(reloaded->FileMd5Cached(path(w, i), false), expected(w, i)) << path(w, i);
}

}  // namespace
}  // namespace tarnholt::client
