/*
 * Pins the Base64 encoder and decoder to fixed tables, covering both the bytes and the error text.
 */
#include "base/base64.h"

#include <gtest/gtest.h>

namespace tarnholt {
namespace {

TEST(Base64, RoundTripsEveryPaddingLength) {
    // A remainder of one byte gives two pad characters, two bytes give one, and a full group of
    // three gives none. The last input has an explicit length because its final zero byte would
    // otherwise end the string.
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},        {"f", "Zg=="},        {"fo", "Zm8="},
        {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {std::string("\xff\xfe\x00", 3), "//4A"},
    };
    for (const auto& [plain, encoded] : cases) {
        EXPECT_EQ(Base64Encode(plain), encoded);
        auto decoded = Base64Decode(encoded);
        ASSERT_TRUE(decoded) << encoded;
        EXPECT_EQ(*decoded, plain);
    }
}

TEST(Base64, RejectsWhatGoRejectsWithItsOffset) {
    // A bad character is reported at its own index, so '!' after "Zm9v" gives 4. Missing padding
    // is reported at the start of the incomplete group.
    const std::pair<std::string, std::string> cases[] = {
        {"Zg", "illegal base64 data at input byte 0"},  // padding required
        {"Zm9vYg", "illegal base64 data at input byte 4"},
        {"Zm9v!A==", "illegal base64 data at input byte 4"},
        {"Z===", "illegal base64 data at input byte 1"},
        {"Zg==Zg==", "illegal base64 data at input byte 4"},  // data after padding
        {"Zg=", "illegal base64 data at input byte 3"},
        {"not base64", "illegal base64 data at input byte 3"},
    };
    for (const auto& [text, error] : cases) {
        auto decoded = Base64Decode(text);
        ASSERT_FALSE(decoded) << text;
        EXPECT_EQ(decoded.error().Message(), error) << text;
    }
}

}  // namespace
}  // namespace tarnholt
