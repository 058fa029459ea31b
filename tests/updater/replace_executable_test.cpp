/*
 * Swaps a plain file named `launcher` in a temporary folder for a build read from a ByteReader,
 * and checks both what the call reports and what is left on disk. The expected checksum is passed
 * as raw bytes, which RawMd5 makes from the hex form. StringReader supplies builds of known
 * content, while ZerosReader supplies sources that run too long or break off. After a failure the
 * old build must still be in place, and the working copies `.launcher.new` and `.launcher.old`
 * show how far a swap got. DecodeHex, which the helper relies on, is tested by itself at the end.
 */
#include "app/updater/replace_executable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "platform/md5.h"
#include "support/temp_dir.h"

namespace tarnholt::updater {
namespace {

using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

// Hands out the string in pieces of at most `size` bytes and then returns 0 as the end. Read four
// at a time, "new build" comes as 4, 4, 1 and 0.
class StringReader final : public client::ByteReader {
public:
    explicit StringReader(std::string data) : data_(std::move(data)) {}
    Result<size_t> Read(char* buffer, size_t size) override {
        // `pos_` never passes the end, so the unsigned subtraction cannot wrap.
        const size_t n = std::min(size, data_.size() - pos_);
        data_.copy(buffer, n, pos_);
        pos_ += n;
        return n;
    }

private:
    std::string data_;
    size_t pos_ = 0;
};

// Turns the 32 hex digits into the 16 bytes they stand for, the form ReplaceExecutable compares.
std::string RawMd5(const std::string& data) {
    return *DecodeHex(platform::Md5Hex(data));
}

TEST(ReplaceExecutable, PutsTheCheckedBuildInPlaceAndLeavesNothingBeside) {
    TempDir dir;
    const std::string exe = (dir / "launcher").string();
    WriteFile(exe, "old build");
    StringReader source("new build");

    SwapResult result = ReplaceExecutable(exe, source, RawMd5("new build"));

    EXPECT_FALSE(result.err);
    EXPECT_EQ(ReadFile(exe), "new build");
    EXPECT_FALSE(std::filesystem::exists(dir / ".launcher.new"));
    EXPECT_FALSE(std::filesystem::exists(dir / ".launcher.old"));
    // Without the owner's execute bit the system would refuse to start the new build.
    auto perms = std::filesystem::status(exe).permissions();
    EXPECT_NE(perms & std::filesystem::perms::owner_exec, std::filesystem::perms::none);
}

TEST(ReplaceExecutable, AChecksumMismatchChangesNothingOnDisk) {
    TempDir dir;
    const std::string exe = (dir / "launcher").string();
    WriteFile(exe, "old build");
    // A stale copy from an earlier swap stays until a swap really happens.
    WriteFile(dir / ".launcher.old", "older build");
    StringReader source("tampered build");

    SwapResult result = ReplaceExecutable(exe, source, RawMd5("new build"));

    ASSERT_TRUE(result.err);
    // `err` alone means the swap failed; `rollback_err` would add that putting the old build back
    // failed as well.
    EXPECT_FALSE(result.rollback_err);
    // Both sums are given as raw bytes or computed from the data, yet the message shows them in
    // hex.
    EXPECT_EQ(result.err->Message(),
              "updated file has wrong checksum. Expected: " + platform::Md5Hex("new build") +
                  ", got: " + platform::Md5Hex("tampered build"));
    EXPECT_EQ(ReadFile(exe), "old build");
    EXPECT_FALSE(std::filesystem::exists(dir / ".launcher.new"));
    EXPECT_EQ(ReadFile(dir / ".launcher.old"), "older build");
}

// Comparing only the 16 bytes both sums share would accept this one, so the length has to count
// too.
TEST(ReplaceExecutable, AChecksumOfAnotherLengthNeverMatches) {
    TempDir dir;
    const std::string exe = (dir / "launcher").string();
    WriteFile(exe, "old build");
    StringReader source("new build");

    // The right sum with one byte more.
    SwapResult result = ReplaceExecutable(exe, source, RawMd5("new build") + "\x01");

    ASSERT_TRUE(result.err);
    EXPECT_EQ(ReadFile(exe), "old build");
}

TEST(ReplaceExecutable, AMissingExecutableFailsBeforeTheNewBuildIsPlaced) {
    TempDir dir;
    const std::string exe = (dir / "launcher").string();
    StringReader source("new build");

    SwapResult result = ReplaceExecutable(exe, source, RawMd5("new build"));

    ASSERT_TRUE(result.err);
    EXPECT_FALSE(result.rollback_err);
    // The step that fails is moving the current executable away, as the path in the message shows.
    EXPECT_NE(result.err->Message().find("rename " + exe), std::string::npos)
        << result.err->Message();
    EXPECT_FALSE(std::filesystem::exists(exe));
}

// `size` zero bytes, then the end or a failure.
class ZerosReader final : public client::ByteReader {
public:
    ZerosReader(int64_t size, bool fail_at_end) : left_(size), fail_at_end_(fail_at_end) {}
    Result<size_t> Read(char* buffer, size_t size) override {
        // The end or the failure comes on the read after the last byte, so a broken source has
        // delivered all its data by then.
        if (left_ == 0)
            return fail_at_end_ ? Result<size_t>(Fail("connection reset")) : Result<size_t>(0);
        // The smaller value is picked as a 64-bit number and cast afterwards; it never exceeds
        // `size`, so it fits the buffer.
        const size_t n = static_cast<size_t>(std::min<int64_t>(left_, static_cast<int64_t>(size)));
        std::fill_n(buffer, n, '\0');
        left_ -= static_cast<int64_t>(n);
        return n;
    }

private:
    int64_t left_;
    bool fail_at_end_;
};

TEST(ReplaceExecutable, AnOverlongOrBrokenSourceLeavesNothingBeside) {
    // `listed` is the size the update is supposed to have. 64 MiB against 9 listed bytes is
    // reported as too long, not as a wrong checksum. A listed size of 0 sets no limit, which is
    // why 3 MiB get through until the source itself fails.
    struct Case {
        const char* name;
        int64_t size;
        bool fail_at_end;
        int64_t listed;
        std::string error;
    } cases[] = {
        // An inflated copy may promise far more than the listed size.
        {"overlong", 64 << 20, false, 9, "launcher update is longer than the listed 9 bytes"},
        {"broken", 3 << 20, true, 0, "connection reset"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const std::string exe = (dir / "launcher").string();
        WriteFile(exe, "old build");
        ZerosReader source(c.size, c.fail_at_end);

        SwapResult result = ReplaceExecutable(exe, source, RawMd5("new build"), c.listed);

        ASSERT_TRUE(result.err) << c.name;
        EXPECT_EQ(result.err->Message(), c.error) << c.name;
        EXPECT_EQ(ReadFile(exe), "old build") << c.name;
        EXPECT_FALSE(std::filesystem::exists(dir / ".launcher.new")) << c.name;
    }
}

TEST(DecodeHex, FollowsGoWording) {
    struct Case {
        std::string in;
        std::string bytes;
        std::string error;
    };
    // The explicit length 3 is needed because the literal starts with a zero byte and would
    // otherwise give an empty string. A bad character is reported before an odd length: "abz" has
    // both and names the 'z', while "abc" has only the odd length.
    const Case cases[] = {
        {"00ff7A", std::string("\x00\xff\x7a", 3), ""},
        {"", "", ""},
        {"0g", "", "encoding/hex: invalid byte: U+0067 'g'"},
        {"abc", "", "encoding/hex: odd length hex string"},
        {"abz", "", "encoding/hex: invalid byte: U+007A 'z'"},
    };
    for (const Case& c : cases) {
        auto decoded = DecodeHex(c.in);
        // An empty `error` marks a case that must succeed, which includes the empty input decoding
        // to no bytes.
        if (c.error.empty()) {
            ASSERT_TRUE(decoded) << c.in;
            EXPECT_EQ(*decoded, c.bytes) << c.in;
        } else {
            ASSERT_FALSE(decoded) << c.in;
            EXPECT_EQ(decoded.error().Message(), c.error);
        }
    }
}

}  // namespace
}  // namespace tarnholt::updater
