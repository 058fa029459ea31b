// Token protection through DPAPI: round trips, the stored form other builds
// must keep opening, and the error texts callers see.
#include <windows.h>

#include <dpapi.h>
#include <gtest/gtest.h>

#include <set>

#include "base/base64.h"
#include "platform/protect.h"

namespace tarnholt::platform {
namespace {

TEST(WindowsProtect, RoundTripsIncludingEmptyAndCyrillic) {
    const std::string cases[] = {"", "token-123", "токен-Я\u00e9", std::string(5000, 'z')};
    for (const std::string& plain : cases) {
        auto sealed = ProtectString(plain);
        ASSERT_TRUE(sealed) << sealed.error().Message();
        if (plain.empty()) {
            EXPECT_EQ(*sealed, "");
        } else {
            EXPECT_TRUE(Base64Decode(*sealed)) << *sealed;
            EXPECT_EQ(sealed->find(plain), std::string::npos);
        }
        auto opened = UnprotectString(*sealed);
        ASSERT_TRUE(opened) << opened.error().Message();
        EXPECT_EQ(*opened, plain);
    }
}

// A direct DPAPI call with no entropy opens our blob and finds no description,
// and a blob made the same way opens through UnprotectString.
TEST(WindowsProtect, StoredFormIsPlainDpapiWithoutEntropyOrDescription) {
    auto sealed = ProtectString("secret");
    ASSERT_TRUE(sealed);
    auto blob = Base64Decode(*sealed);
    ASSERT_TRUE(blob);
    DATA_BLOB in{static_cast<DWORD>(blob->size()), reinterpret_cast<BYTE*>(blob->data())};
    DATA_BLOB out{};
    LPWSTR description = nullptr;
    ASSERT_TRUE(::CryptUnprotectData(&in, &description, nullptr, nullptr, nullptr,
                                     CRYPTPROTECT_UI_FORBIDDEN, &out));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out.pbData), out.cbData), "secret");
    EXPECT_TRUE(description == nullptr || *description == L'\0');
    ::LocalFree(out.pbData);
    ::LocalFree(description);

    std::string plain = "пароль";
    DATA_BLOB direct{static_cast<DWORD>(plain.size()), reinterpret_cast<BYTE*>(plain.data())};
    ASSERT_TRUE(::CryptProtectData(&direct, nullptr, nullptr, nullptr, nullptr,
                                   CRYPTPROTECT_UI_FORBIDDEN, &out));
    std::string made(reinterpret_cast<char*>(out.pbData), out.cbData);
    ::LocalFree(out.pbData);
    auto opened = UnprotectString(Base64Encode(made));
    ASSERT_TRUE(opened) << opened.error().Message();
    EXPECT_EQ(*opened, plain);
}

TEST(WindowsProtect, BadBase64AndDamagedBlobsFailWithTheirTexts) {
    auto not_base64 = UnprotectString("not base64!");
    ASSERT_FALSE(not_base64);
    EXPECT_EQ(not_base64.error().Message(), "decodestring: illegal base64 data at input byte 3");

    auto sealed = ProtectString("secret");
    ASSERT_TRUE(sealed);
    std::string blob = *Base64Decode(*sealed);
    blob.back() ^= 0x5A;  // the blob ends in its signature
    // ERROR_INVALID_DATA as Windows words it, and as Wine does.
    const std::set<std::string> invalid_data = {
        "decryptbytes: procdecryptdata: The data is invalid.",
        "decryptbytes: procdecryptdata: Invalid data."};
    for (const std::string& damaged : {Base64Encode(blob), Base64Encode("not a blob at all")}) {
        auto opened = UnprotectString(damaged);
        ASSERT_FALSE(opened);
        EXPECT_TRUE(invalid_data.contains(opened.error().Message())) << opened.error().Message();
    }
}

}  // namespace
}  // namespace tarnholt::platform
