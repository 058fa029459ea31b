/*
 * Builds small ZIP archives in memory, writes them to a scratch folder and checks what Unzip and
 * UnzipAndRemove leave on disk and report. Test members go through ZipOf to become archive bytes,
 * the fixture stores those as pack.zip, and the tests then compare file contents, permission bits,
 * folder listings and error messages. Building the bytes by hand allows entries with escaping
 * names, false checksums or damaged data. The table-driven tests reuse one archive path and one
 * destination, so each round starts from what the previous one left unless it clears it.
 */
#include "app/client/unzip.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "support/log_capture.h"
#include "support/raw_deflate.h"
#include "support/temp_dir.h"

namespace tarnholt::client {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using testing::LogCapture;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

// One member of a test archive. `unixMode` 0 makes the entry look as if made
// on Windows, without Unix attributes.
struct Member {
    std::string name;
    std::string content;
    std::uint32_t unix_mode = 0100644;
    bool deflate = false;
    bool wrong_crc = false;
    bool garbled = false;  // compressed bytes damaged after the CRC was taken
};

// Appends the low 16 bits, least significant byte first as ZIP requires, and silently drops
// anything higher. 788, or 0x0314, becomes the bytes 14 03.
void Put16(std::string& out, std::uint32_t v) {
    out += char(v & 0xff);
    out += char((v >> 8) & 0xff);
}
// Low half first, so 0x04034b50 comes out as 50 4b 03 04, the "PK" signature of a local header.
void Put32(std::string& out, std::uint32_t v) {
    Put16(out, v & 0xffff);
    Put16(out, v >> 16);
}

// A ZIP file just big enough for these tests: local headers, data, central
// directory, end record.
std::string ZipOf(const std::vector<Member>& members) {
    std::string body, directory;
    for (const Member& m : members) {
        // The checksum covers the uncompressed content, which is what a reader compares with after
        // inflating.
        std::uint32_t crc = crc32(0, reinterpret_cast<const Bytef*>(m.content.data()),
                                  static_cast<uInt>(m.content.size()));
        // XOR with a nonzero constant always changes the value, so the stored checksum can't match
        // the content.
        if (m.wrong_crc) crc ^= 0x5a5a5a5a;
        // Inverts bytes 2, 9, 16 and so on, leaving the length intact so that the sizes and
        // offsets in the headers still hold. Data of two bytes or fewer stays undamaged.
        std::string data = m.deflate ? testing::RawDeflate(m.content, Z_BEST_SPEED) : m.content;
        if (m.garbled)
            for (std::size_t i = 2; i < data.size(); i += 7) data[i] = char(data[i] ^ 0xff);
        // The local header and the central directory record share this run of fields. The
        // directory puts the "made by" field in front of it and more fields behind it, so the
        // order of the calls below is the file layout.
        auto header = [&](std::string& out) {
            Put16(out, 20);                 // version needed
            Put16(out, 0x0800);             // UTF-8 names
            Put16(out, m.deflate ? 8 : 0);  // method
            Put32(out, 0);                  // time and date
            Put32(out, crc);
            Put32(out, static_cast<std::uint32_t>(data.size()));
            Put32(out, static_cast<std::uint32_t>(m.content.size()));
            Put16(out, static_cast<std::uint32_t>(m.name.size()));
            Put16(out, 0);  // extra
        };
        // Taken before the local header is appended, since the directory must point at the
        // header's first byte.
        std::uint32_t offset = static_cast<std::uint32_t>(body.size());
        Put32(body, 0x04034b50);
        header(body);
        body += m.name + data;

        Put32(directory, 0x02014b50);
        Put16(directory, m.unix_mode ? (3 << 8) | 20 : 20);  // made by Unix or DOS
        header(directory);
        Put16(directory, 0);  // comment
        Put16(directory, 0);  // disk
        Put16(directory, 0);  // internal attributes
        // Unix mode sits in the upper half of the external attributes: 0100644 is 0x81a4, stored
        // as 0x81a40000. Without a mode, only the DOS folder bit 0x10 can be set, chosen by the
        // trailing slash.
        Put32(directory, m.unix_mode ? m.unix_mode << 16 : (m.name.ends_with('/') ? 0x10 : 0));
        Put32(directory, offset);
        directory += m.name;
    }
    std::string out = body + directory;
    Put32(out, 0x06054b50);
    // Two 16-bit disk numbers, both zero for a single-part archive.
    Put32(out, 0);
    // The entry count appears twice, once for this disk and once for the whole archive.
    Put16(out, static_cast<std::uint32_t>(members.size()));
    Put16(out, static_cast<std::uint32_t>(members.size()));
    Put32(out, static_cast<std::uint32_t>(directory.size()));
    // The directory starts right after the bodies, so their total size is its offset.
    Put32(out, static_cast<std::uint32_t>(body.size()));
    Put16(out, 0);
    return out;
}

// Follows symbolic links, so a link reports the mode of what it points to.
unsigned ModeOf(const fs::path& path) {
    return static_cast<unsigned>(fs::status(path).permissions()) & 07777;
}

// Paths are relative to the folder and sorted, because directory iteration has no fixed order.
// Folders are listed too, but links to folders are not entered.
std::vector<std::string> Listing(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(folder))
        names.push_back(fs::relative(e.path(), folder).generic_string());
    std::sort(names.begin(), names.end());
    return names;
}

// The umask belongs to the whole process, so the destructor puts the old one back for later tests.
class UnzipTest : public ::testing::Test {
protected:
    // Permission checks below assume the usual umask.
    UnzipTest() : saved_umask_(::umask(022)) {}
    ~UnzipTest() override { ::umask(saved_umask_); }

    // Replaces whatever archive is at the fixed path and returns that path. Callers that ignore
    // the result use archive_ instead.
    std::string ArchiveWith(const std::vector<Member>& members) const {
        WriteFile(archive_, ZipOf(members));
        return archive_.string();
    }

    // Must stay declared before archive_ and dest_, whose initializers use it.
    TempDir root_;
    const fs::path archive_ = root_ / "pack.zip";
    const fs::path dest_ = root_ / "game";
    mode_t saved_umask_;
};

TEST_F(UnzipTest, ExtractsTreeWithContentAndModes) {
    std::string big;  // several copy blocks
    for (int i = 0; big.size() < 700'000; ++i) big += std::to_string(i * 7919) + ",";
    WriteFile(dest_ / "readme.txt", "an older and much longer readme");
    // Differs from the 0644 a new file would get, so the mode check below can tell that the old
    // bits were kept.
    fs::permissions(dest_ / "readme.txt", fs::perms(0600));
    LogCapture log;

    ASSERT_TRUE(Unzip(ArchiveWith({
                          {"bin/", "", 040755},
                          {"bin/java", big, 0100755, /*deflate=*/true},
                          {"lib/deep/nested/a.txt", "alpha"},  // no folder entries
                          {"conf/secret", "s", 0100600},
                          {"cache/", "", 040700},
                          {"world/", "", 040777},
                          {"readme.txt", "new", 0},  // made on Windows
                          {"lib/link", "deep/nested/a.txt", 0120777},
                          {"odd/../b.txt", "b"},
                          {"./c.txt", "c"},
                      }),
                      dest_.string()));

    EXPECT_EQ(ReadFile(dest_ / "bin/java"), big);
    EXPECT_EQ(ReadFile(dest_ / "lib/deep/nested/a.txt"), "alpha");
    EXPECT_EQ(ReadFile(dest_ / "readme.txt"), "new");  // truncated, not overwritten in place
    EXPECT_EQ(ReadFile(dest_ / "b.txt"), "b");
    EXPECT_EQ(ReadFile(dest_ / "c.txt"), "c");
    // A link entry lands as a plain file holding the link's target.
    EXPECT_FALSE(fs::is_symlink(dest_ / "lib/link"));
    EXPECT_EQ(ReadFile(dest_ / "lib/link"), "deep/nested/a.txt");
    EXPECT_TRUE(fs::is_directory(dest_ / "cache"));
    EXPECT_TRUE(fs::is_empty(dest_ / "cache"));

    // Folders without an entry of their own are expected to gain search permission wherever the
    // file has read permission: 0644 gives 0755 and 0600 gives 0700. For entries with a mode, the
    // umask is taken off, so 0777 less 022 is 0755.
    struct {
        const char* path;
        unsigned mode;
    } modes[] = {
        {"bin/java", 0755},
        {"conf/secret", 0600},
        {"cache", 0700},
        {"world", 0755},       // the umask still applies
        {"lib/link", 0755},    // 0777 less the umask
        {"lib/deep", 0755},    // made for a 0644 file, yet searchable
        {"conf", 0700},        // made for a 0600 file
        {"readme.txt", 0600},  // an existing file keeps its bits
        {"lib/deep/nested/a.txt", 0644},
        {"", 0755},  // the destination
    };
    for (const auto& m : modes) EXPECT_EQ(ModeOf(dest_ / m.path), m.mode) << m.path;

    EXPECT_TRUE(log.Contains("Extracting " + archive_.string() + " to " + dest_.string()));
}

// A bad name stops extraction at that entry: first.txt stays, later.txt is never written, and the
// archive survives. Backslash names are refused as well, although on Unix they would be plain file
// names inside the destination. The expected target shows the resolved path: "a/../../evil"
// cancels "a", then climbs one level to the parent.
TEST_F(UnzipTest, RefusesNamesOutsideTheDestination) {
    std::string d = dest_.string();
    std::string parent = root_.Str();
    struct {
        const char* name;
        std::string target;
    } cases[] = {
        {"../evil", parent + "/evil"},
        {"a/../../evil", parent + "/evil"},
        {"/etc/x", "/etc/x"},
        {".", d},
        {"", d},
        {"..\\evil", d + "/..\\evil"},
        {"sub/..\\..\\..\\evil", d + "/sub/..\\..\\..\\evil"},
        {"\\evil", d + "/\\evil"},
        {"C:\\evil", d + "/C:\\evil"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the previous round's first.txt, so the listing below proves what this round
        // wrote.
        fs::remove_all(dest_);
        ArchiveWith({{"first.txt", "1"}, {c.name, "x"}, {"later.txt", "2"}});

        Status done = UnzipAndRemove(archive_.string(), d);

        ASSERT_FALSE(done);
        EXPECT_EQ(done.error().Message(),
                  "extract " + archive_.string() + " error: illegal file path: " + c.target);
        // Fatal on failure, because the next line dereferences the cause.
        ASSERT_NE(done.error().Cause(), nullptr);
        EXPECT_EQ(done.error().Cause()->Message(), "illegal file path: " + c.target);
        EXPECT_TRUE(fs::exists(archive_));
        EXPECT_EQ(Listing(root_.Path()),
                  (std::vector<std::string>{"game", "game/first.txt", "pack.zip"}));
    }
}

// Two rules meet here: a link in the last position is replaced, while a link used as a folder on
// the way makes the entry fail.
TEST_F(UnzipTest, DoesNotFollowLinksOnDiskOutOfTheDestination) {
    fs::path outside = root_ / "outside";
    fs::create_directories(outside);
    WriteFile(outside / "kept.txt", "kept");
    fs::create_directories(dest_);
    fs::create_directory_symlink(outside, dest_ / "out");
    fs::create_symlink(outside / "kept.txt", dest_ / "file-link");
    // Its target doesn't exist, so writing through the link would create planted.txt outside; the
    // final listing would show it.
    fs::create_symlink(outside / "planted.txt", dest_ / "dangling");

    // A link where a file goes is replaced by the file.
    ASSERT_TRUE(Unzip(ArchiveWith({{"file-link", "new"}, {"dangling", "new"}}), dest_.string()));
    EXPECT_FALSE(fs::is_symlink(dest_ / "file-link"));
    EXPECT_EQ(ReadFile(dest_ / "file-link"), "new");
    EXPECT_EQ(ReadFile(dest_ / "dangling"), "new");

    struct {
        Member member;
        const char* target;
    } cases[] = {
        {{"out/x.txt", "x"}, "out/x.txt"},
        {{"out/sub/x.txt", "x"}, "out/sub/x.txt"},
        {{"out/sub/", "", 040755}, "out/sub"},
    };
    // The "out" link must survive each refusal, since the next case relies on it again.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.member.name);
        Status done = Unzip(ArchiveWith({c.member}), dest_.string());
        ASSERT_FALSE(done);
        EXPECT_EQ(done.error().Message(), "illegal file path: " + (dest_ / c.target).string());
    }
    // Checked after all extractions, covering both the replaced links and the refused entries.
    EXPECT_EQ(Listing(outside), std::vector<std::string>{"kept.txt"});
    EXPECT_EQ(ReadFile(outside / "kept.txt"), "kept");
}

// Failure halfway keeps the entries already extracted and skips the later ones. Nothing is
// asserted about what remains of bad.bin itself.
TEST_F(UnzipTest, DamagedContentFailsAndKeepsTheArchive) {
    std::string big(600'000, 'z');
    // The trailing flags of each member are deflate, wrong_crc and garbled, in that order. The
    // garbled row expects only the common prefix, leaving the reason after it open.
    struct {
        const char* what;
        Member member;
        const char* error;
    } cases[] = {
        {"stored, wrong CRC", {"bad.bin", "payload", 0100644, false, true}, "CRC error"},
        {"deflated, wrong CRC", {"bad.bin", big, 0100644, true, true}, "CRC error"},
        {"deflated, garbled", {"bad.bin", big, 0100644, true, false, true}, "zip: read bad.bin: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ArchiveWith({{"good.txt", "fine"}, c.member, {"later.txt", "2"}});

        Status done = UnzipAndRemove(archive_.string(), dest_.string());

        ASSERT_FALSE(done);
        EXPECT_THAT(done.error().Message(),
                    HasSubstr("extract " + archive_.string() + " error: zip: read bad.bin: "));
        EXPECT_THAT(done.error().Message(), HasSubstr(c.error));
        EXPECT_TRUE(fs::exists(archive_));
        EXPECT_EQ(ReadFile(dest_ / "good.txt"), "fine");
        EXPECT_FALSE(fs::exists(dest_ / "later.txt"));
    }
}

TEST_F(UnzipTest, NotAnArchive) {
    struct {
        const char* what;
        const char* content;  // nullptr: no file at all
        const char* error;
    } cases[] = {
        {"text", "hello, this is no zip file at all", "zip: not a zip archive"},
        {"empty", "", "zip: not a zip archive"},
        {"missing", nullptr, "zip: no such file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(archive_);
        // A null pointer leaves the archive absent, while an empty string still creates a
        // zero-length file.
        if (c.content) WriteFile(archive_, c.content);

        Status done = Unzip(archive_.string(), dest_.string());

        ASSERT_FALSE(done);
        EXPECT_THAT(done.error().Message(), HasSubstr(c.error));
        // A failed call neither deletes an existing archive nor creates a missing one.
        EXPECT_EQ(fs::exists(archive_), c.content != nullptr);
        EXPECT_FALSE(fs::exists(dest_));
    }
    // Relies on "missing" being the last case, so that no archive exists at this point.
    EXPECT_TRUE(Unzip(archive_.string(), dest_.string()).error().Is(ErrorKind::kNotFound));
}

// Counterpart to the failure tests, where the archive has to remain.
TEST_F(UnzipTest, UnzipAndRemoveDeletesTheArchiveOnSuccess) {
    ASSERT_TRUE(UnzipAndRemove(ArchiveWith({{"a/b.txt", "b"}}), dest_.string()));
    EXPECT_FALSE(fs::exists(archive_));
    EXPECT_EQ(ReadFile(dest_ / "a/b.txt"), "b");
}

}  // namespace
}  // namespace tarnholt::client
