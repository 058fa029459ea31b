#include <gtest/gtest.h>

#include <algorithm>
#include <span>
#include <string>
#include <utility>

#include "platform/md5.h"

namespace tarnholt::platform {
namespace {

TEST(Md5Test, Rfc1321Vectors) {
    const std::pair<std::string, std::string> cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& [input, digest] : cases) {
        EXPECT_EQ(Md5Hex(input), digest) << '"' << input << '"';
        // The byte interface of the streaming hash agrees, in pieces.
        Md5 md5;
        ASSERT_TRUE(md5.Ok());
        const std::string_view text = input;
        md5.Update(std::as_bytes(std::span(text.data(), text.size() / 2)));
        md5.Update(text.substr(text.size() / 2));
        EXPECT_EQ(md5.HexDigest(), digest) << '"' << input << '"';
    }
}

// A million "a" fed in uneven pieces that straddle the 64-byte blocks. A
// digest read midway leaves the running hash alone, and a moved hash carries
// on where it was.
TEST(Md5Test, StreamsAcrossBlocksDigestMidwayAndMove) {
    constexpr size_t kTotal = 1'000'000;
    constexpr size_t kMidway = 1 + 63 + 64 + 65;
    const std::string chunk(997, 'a');
    const size_t sizes[] = {1, 63, 64, 65, 127, 997};
    Md5 md5;
    std::string midway;
    size_t fed = 0;
    for (size_t i = 0; fed < kTotal; ++i) {
        const size_t n = std::min(sizes[i % std::size(sizes)], kTotal - fed);
        md5.Update(std::string_view(chunk).substr(0, n));
        fed += n;
        if (fed == kMidway) {
            midway = md5.HexDigest();
            Md5 moved = std::move(md5);
            md5 = std::move(moved);
        }
    }
    EXPECT_EQ(midway, Md5Hex(std::string(kMidway, 'a')));
    EXPECT_EQ(md5.HexDigest(), "7707d6ae4e027c70eea2a935c2296f21");
    EXPECT_EQ(md5.HexDigest(), "7707d6ae4e027c70eea2a935c2296f21");
}

}  // namespace
}  // namespace tarnholt::platform
