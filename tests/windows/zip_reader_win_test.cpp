// The zlib-based ZIP reader: the directory in both layouts, content through
// blocks of any size, the archive's own checks, and files that are no archive.
#include "platform/zip_reader.h"

#include <gtest/gtest.h>

#include <fstream>

#include "base/path.h"
#include "windows_support.h"
#include "zip_fixture.h"

namespace tarnholt::platform {
namespace {

using testing::BuildZip;
using testing::ZipMember;

// A generator with a fixed seed, so every run gets the same text and a failure can be repeated.
// The unsigned product wraps modulo 2^32, which is well defined, and the bits from 16 up pick the
// letter. The first step gives x = 1103527590, x >> 16 = 16838 and 16838 % 26 = 16, so the text
// starts with 'q'.
std::string Letters(std::size_t size) {
    std::string out;
    std::uint32_t x = 1;
    for (std::size_t i = 0; i < size; ++i) {
        x = x * 1103515245u + 12345u;
        out += char('a' + (x >> 16) % 26);
    }
    return out;
}

const std::string kBig = Letters(300'000);  // inflates across several input blocks

// The tests reach these members by index (1 is dir/stored.txt, 2 is deflated.bin) and compare the
// directory with this order, so add new ones at the end and extend the expected list. Members
// without a mode, and "bare" with only its file type bits, are there for the default permissions.
const std::vector<ZipMember> kMembers = {
    {"dir/", "", false, 040755},
    {"dir/stored.txt", "stored as it is", false, 0100600},
    {"deflated.bin", kBig, true},
    {"привет/мир.txt", "кириллица", true, 0100755},
    {"bare", "made on Unix without permissions", false, 0100000},
    {"win/", ""},
};

class WindowsZipReader : public ::testing::Test {
protected:
    // The temporary stream is closed at the end of its statement, so the file is complete before
    // the path goes back. Calls that keep the default name overwrite one file, which is why the
    // loops let the reader of one pass go out of scope before the next pass writes. The Cyrillic
    // name also sends a path outside ASCII through Open.
    std::string Write(const std::string& bytes, const std::string& name = "архив.zip") {
        auto path = dir_.Path() / PathFromUtf8(name);
        std::ofstream(path, std::ios::binary) << bytes;
        return PathToUtf8(path);
    }

    // Everything up to the end, or the first error and how much came before it.
    static std::pair<std::string, std::optional<Error>> ReadAll(ZipEntryReader& entry,
                                                                std::size_t block) {
        std::string out;
        std::vector<std::byte> buffer(block);
        for (;;) {
            auto got = entry.Read(buffer);
            if (!got) return {out, got.error()};
            // A count of zero is the only sign of a clean end, so `block` has to be above zero: an
            // empty buffer could not be told from the end of the entry.
            if (*got == 0) return {out, std::nullopt};
            out.append(reinterpret_cast<const char*>(buffer.data()), *got);
        }
    }

    testing::WinTempDir dir_;
};

TEST_F(WindowsZipReader, EntriesInDirectoryOrderWithModesAndSizes) {
    for (bool zip64 : {false, true}) {
        SCOPED_TRACE(zip64 ? "zip64" : "classic");
        auto reader = ZipReader::Open(Write(BuildZip(kMembers, zip64)));
        ASSERT_TRUE(reader) << reader.error().Message();
        std::vector<std::tuple<std::string, bool, unsigned, std::uint64_t>> got;
        for (const auto& e : reader->Entries())
            got.emplace_back(e.name, e.is_directory, e.mode, e.size);
        // The comparison covers the order too. Sizes are bytes of unpacked content: "кириллица"
        // has 9 letters of 2 bytes in UTF-8, hence 18. Of the stored mode only the permission bits
        // remain, 0100600 becoming 0600; where there are none, a file is expected as 0644 and a
        // directory as 0755.
        EXPECT_EQ(got, (decltype(got){{"dir/", true, 0755, 0},
                                      {"dir/stored.txt", false, 0600, 15},
                                      {"deflated.bin", false, 0644, kBig.size()},
                                      {"привет/мир.txt", false, 0755, 18},
                                      {"bare", false, 0644, 32},
                                      {"win/", true, 0755, 0}}));
    }
}

TEST_F(WindowsZipReader, ContentThroughSmallAndLargeBlocks) {
    for (bool zip64 : {false, true}) {
        auto reader = ZipReader::Open(Write(BuildZip(kMembers, zip64)));
        ASSERT_TRUE(reader) << reader.error().Message();
        // Blocks of 7 cut through the two-byte Cyrillic letters, and 1 << 20 = 1,048,576 has room
        // for all 300,000 letters of kBig, so the content must not depend on where a block ends.
        for (std::size_t block : {std::size_t{7}, std::size_t{4096}, std::size_t{1} << 20}) {
            for (std::size_t i = 0; i < kMembers.size(); ++i) {
                SCOPED_TRACE(kMembers[i].name + " in blocks of " + std::to_string(block));
                // The directory members are opened as well; they have to read as empty and not as
                // an error.
                auto entry = reader->OpenEntry(i);
                ASSERT_TRUE(entry) << entry.error().Message();
                auto [content, error] = ReadAll(*entry, block);
                // The message is evaluated only when the expectation fails, so an empty `error` is
                // not dereferenced.
                EXPECT_FALSE(error) << error->Message();
                EXPECT_EQ(content, kMembers[i].content);
                EXPECT_TRUE(entry->Close());
            }
        }
    }
}

TEST_F(WindowsZipReader, DamagedContentFailsFromTheReadThatWouldEndIt) {
    // A checksum can be judged only after the last byte, so all the content comes out before the
    // error: 7 bytes for "payload", 300,000 for kBig. The broken stream fails before it yields a
    // single byte. The last two flags of a member choose the kind of damage.
    struct {
        const char* what;
        ZipMember member;
        std::size_t delivered_before_error;
        const char* error;
    } cases[] = {
        {"stored, wrong CRC",
         {"bad.bin", "payload", false, 0, true},
         7,
         "zip: read bad.bin: CRC error"},
        {"deflated, wrong CRC",
         {"bad.bin", kBig, true, 0, true},
         kBig.size(),
         "zip: read bad.bin: CRC error"},
        {"deflated, broken stream",
         {"bad.bin", kBig, true, 0, false, true},
         0,
         "zip: read bad.bin: zlib error: data error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The sound member comes first and is still open while the damaged one is read, so damage
        // in one entry must not reach the archive or its neighbour.
        auto reader = ZipReader::Open(Write(BuildZip({{"good.txt", "fine"}, c.member})));
        ASSERT_TRUE(reader) << reader.error().Message();
        auto good = reader->OpenEntry(0);
        ASSERT_TRUE(good);
        EXPECT_EQ(ReadAll(*good, 100).first, "fine");

        auto bad = reader->OpenEntry(1);
        // Opening succeeds even here; the damage shows only in the reading.
        ASSERT_TRUE(bad) << bad.error().Message();
        auto [content, error] = ReadAll(*bad, 4096);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->Message(), c.error);
        EXPECT_TRUE(error->Is(ErrorKind::kInvalid));
        EXPECT_EQ(content.size(), c.delivered_before_error);
        std::byte more[16];
        EXPECT_FALSE(bad->Read(more)) << "an error is not followed by a clean end";
    }
}

TEST_F(WindowsZipReader, UnreadableEntriesFailToOpen) {
    const std::string plain = BuildZip({{"x.txt", "abc"}});
    // "PK\1\2" is the signature of a record in the central directory. With a single member the
    // local header starts at offset 0, so an offset within that header is also an offset into the
    // file.
    const std::size_t central = plain.find("PK\1\2");
    // `field` counts from a local header; the same field sits 2 bytes later
    // in a directory record, after "version made by".
    auto patched = [&](std::size_t field, char value) {
        std::string out = plain;
        // Both copies get the same value, so the header and the directory still agree and Open
        // succeeds. For the compression method, `field` is 8 in the local header and central + 10
        // in the record; 12 stands for bzip2. Bit 0 of the flags at offset 6 marks encryption.
        out[field] = out[central + field + 2] = value;
        return out;
    };
    struct {
        const char* what;
        std::string archive;
        const char* error;
    } cases[] = {
        {"bzip2", patched(8, 12), "zip: x.txt: compression method not supported"},
        {"encrypted", patched(6, 0x01), "zip: x.txt: encryption method not supported"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto reader = ZipReader::Open(Write(c.archive));
        ASSERT_TRUE(reader) << reader.error().Message();
        auto entry = reader->OpenEntry(0);
        ASSERT_FALSE(entry);
        EXPECT_EQ(entry.error().Message(), c.error);
    }
}

TEST_F(WindowsZipReader, FilesThatAreNoArchiveFailToOpen) {
    const std::string whole = BuildZip(kMembers);
    // Cutting 10 bytes off the tail spoils the end record, which a reader needs to find the
    // directory. Taking out bytes 100 to 199 leaves that record whole, but the offsets it gives
    // are 100 too high, hence the different message. Empty content still makes a file, while
    // nullopt makes none.
    struct {
        const char* what;
        std::optional<std::string> content;  // none: no file at all
        const char* error;
        ErrorKind kind;
    } cases[] = {
        {"text", "hello, this is no zip file at all", "zip: not a zip archive",
         ErrorKind::kInvalid},
        {"empty", "", "zip: not a zip archive", ErrorKind::kInvalid},
        {"cut in half", whole.substr(0, whole.size() / 2), "zip: not a zip archive",
         ErrorKind::kInvalid},
        {"end record cut", whole.substr(0, whole.size() - 10), "zip: not a zip archive",
         ErrorKind::kInvalid},
        {"a piece missing", whole.substr(0, 100) + whole.substr(200),
         "zip: zip archive inconsistent", ErrorKind::kInvalid},
        {"missing", std::nullopt, "zip: no such file", ErrorKind::kNotFound},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string path =
            c.content ? Write(*c.content, c.what) : PathToUtf8(dir_.Path() / "нет.zip");
        auto reader = ZipReader::Open(path);
        ASSERT_FALSE(reader);
        EXPECT_EQ(reader.error().Message(), c.error);
        EXPECT_TRUE(reader.error().Is(c.kind));
    }
}

TEST_F(WindowsZipReader, AnOpenEntryOutlivesTheReader) {
    std::optional<ZipEntryReader> entry;
    std::string path = Write(BuildZip(kMembers));
    {
        auto reader = ZipReader::Open(path);
        ASSERT_TRUE(reader);
        auto opened = reader->OpenEntry(2);
        ASSERT_TRUE(opened);
        // Moved out of the block, so the entry lives on after the reader is closed and then
        // destroyed.
        entry.emplace(std::move(*opened));
        reader->Close();
        auto after = reader->OpenEntry(1);
        ASSERT_FALSE(after);
        EXPECT_EQ(after.error().Message(), "zip: archive closed");
    }
    // Only a file nobody holds open can be opened without sharing.
    auto held_open = [&] {
        // Share mode 0 makes the call fail while any other handle to the file is open. On success
        // the handle is closed at once, or the probe itself would hold the file.
        HANDLE alone = ::CreateFileW(PathFromUtf8(path).wstring().c_str(), GENERIC_READ, 0, nullptr,
                                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (alone == INVALID_HANDLE_VALUE) return true;
        ::CloseHandle(alone);
        return false;
    };
    EXPECT_TRUE(held_open());
    auto [content, error] = ReadAll(*entry, 65536);
    EXPECT_FALSE(error) << error->Message();
    EXPECT_EQ(content, kBig);
    EXPECT_TRUE(entry->Close());
    // With the reader gone, the entry was the last holder, so closing it has to release the file.
    EXPECT_FALSE(held_open());
}

}  // namespace
}  // namespace tarnholt::platform
