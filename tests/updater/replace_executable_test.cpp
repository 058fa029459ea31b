#include "app/updater/replace_executable.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/md5.h"
#include "support/temp_dir.h"

namespace tarnholt::updater {
namespace {

using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

class StringReader final : public client::ByteReader {
public:
    explicit StringReader(std::string data) : data_(std::move(data)) {}
    Result<size_t> Read(char* buffer, size_t size) override {
        const size_t n = std::min(size, data_.size() - pos_);
        data_.copy(buffer, n, pos_);
        pos_ += n;
        return n;
    }

private:
    std::string data_;
    size_t pos_ = 0;
};

std::string rawMd5(const std::string& data) { return *DecodeHex(platform::Md5Hex(data)); }

TEST(ReplaceExecutable, PutsTheCheckedBuildInPlaceAndLeavesNothingBeside) {
    TempDir dir;
    const std::string exe = (dir / "launcher").string();
    WriteFile(exe, "old build");
    StringReader source("new build");

    SwapResult result = ReplaceExecutable(exe, source, rawMd5("new build"));

    EXPECT_FALSE(result.err);
    EXPECT_EQ(ReadFile(exe), "new build");
    EXPECT_FALSE(std::filesystem::exists(dir / ".launcher.new"));
    EXPECT_FALSE(std::filesystem::exists(dir / ".launcher.old"));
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

    SwapResult result = ReplaceExecutable(exe, source, rawMd5("new build"));

    ASSERT_TRUE(result.err);
    EXPECT_FALSE(result.rollbackErr);
    EXPECT_EQ(result.err->message(), "updated file has wrong checksum. Expected: " + platform::Md5Hex("new build") +
                                         ", got: " + platform::Md5Hex("tampered build"));
    EXPECT_EQ(ReadFile(exe), "old build");
    EXPECT_FALSE(std::filesystem::exists(dir / ".launcher.new"));
    EXPECT_EQ(ReadFile(dir / ".launcher.old"), "older build");
}

TEST(ReplaceExecutable, AChecksumOfAnotherLengthNeverMatches) {
    TempDir dir;
    const std::string exe = (dir / "launcher").string();
    WriteFile(exe, "old build");
    StringReader source("new build");

    // The right sum with one byte more.
    SwapResult result = ReplaceExecutable(exe, source, rawMd5("new build") + "\x01");

    ASSERT_TRUE(result.err);
    EXPECT_EQ(ReadFile(exe), "old build");
}

TEST(ReplaceExecutable, AMissingExecutableFailsBeforeTheNewBuildIsPlaced) {
    TempDir dir;
    const std::string exe = (dir / "launcher").string();
    StringReader source("new build");

    SwapResult result = ReplaceExecutable(exe, source, rawMd5("new build"));

    ASSERT_TRUE(result.err);
    EXPECT_FALSE(result.rollbackErr);
    EXPECT_NE(result.err->message().find("rename " + exe), std::string::npos) << result.err->message();
    EXPECT_FALSE(std::filesystem::exists(exe));
}

TEST(DecodeHex, FollowsGoWording) {
    struct Case {
        std::string in;
        std::string bytes;
        std::string error;
    };
    const Case cases[] = {
        {"00ff7A", std::string("\x00\xff\x7a", 3), ""},
        {"", "", ""},
        {"0g", "", "encoding/hex: invalid byte: U+0067 'g'"},
        {"abc", "", "encoding/hex: odd length hex string"},
        {"abz", "", "encoding/hex: invalid byte: U+007A 'z'"},
    };
    for (const Case& c : cases) {
        auto decoded = DecodeHex(c.in);
        if (c.error.empty()) {
            ASSERT_TRUE(decoded) << c.in;
            EXPECT_EQ(*decoded, c.bytes) << c.in;
        } else {
            ASSERT_FALSE(decoded) << c.in;
            EXPECT_EQ(decoded.error().message(), c.error);
        }
    }
}

}  // namespace
}  // namespace tarnholt::updater
