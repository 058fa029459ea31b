// The registry helpers against Wine's registry: a key of the test's own under
// HKEY_CURRENT_USER, removed afterwards.
#include <windows.h>

#include <gtest/gtest.h>

#include <set>

#include "platform/registry.h"
#include "platform/utf16_win.h"

namespace tarnholt::platform {
namespace {

// Gives each test a scratch key. The tests of one process share its name, so a value left behind
// by one would be seen by the next; TearDown therefore deletes the whole tree.
class WindowsRegistry : public ::testing::Test {
protected:
    // The result is ignored because a test need not have created the key, as the one reading the
    // machine GUID does not.
    void TearDown() override { ::RegDeleteTreeW(HKEY_CURRENT_USER, Utf16(key_).c_str()); }

    // Raw access in the same 64-bit view, to set up what the helpers must read.
    void SetRaw(const std::string& value, DWORD type, const void* data, DWORD size) {
        // The size is in bytes and is stored as given, so a caller decides whether the terminating
        // zero is part of the value. A failed ASSERT here leaves this helper but not the test that
        // called it.
        HKEY k = nullptr;
        ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, Utf16(key_).c_str(), 0, nullptr, 0,
                                    KEY_ALL_ACCESS | KEY_WOW64_64KEY, nullptr, &k, nullptr),
                  ERROR_SUCCESS);
        // An EXPECT rather than an ASSERT, so that a failure still reaches the RegCloseKey below.
        EXPECT_EQ(::RegSetValueExW(k, Utf16(value).c_str(), 0, type, static_cast<const BYTE*>(data),
                                   size),
                  ERROR_SUCCESS);
        ::RegCloseKey(k);
    }

    // The process id keeps test programs running at the same time out of each other's keys.
    const std::string key_ = "Software\\Tarnholt-test-" + std::to_string(::GetCurrentProcessId());
};

TEST_F(WindowsRegistry, WrittenTextReadsBackAsZeroTerminatedRegSz) {
    // The key does not exist yet, so the first write has to create it; the second must replace the
    // value.
    ASSERT_TRUE(WriteRegistryString(Hive::kCurrentUser, key_, "osuuid", "first"));
    ASSERT_TRUE(WriteRegistryString(Hive::kCurrentUser, key_, "osuuid", "второй"));
    ASSERT_TRUE(WriteRegistryString(Hive::kCurrentUser, key_, "значение", ""));
    EXPECT_EQ(*ReadRegistryString(Hive::kCurrentUser, key_, "osuuid"), "второй");
    EXPECT_EQ(*ReadRegistryString(Hive::kCurrentUser, key_, "значение"), "");

    DWORD type = 0, size = 0;
    // With no data buffer the call reports just the type and the size in bytes. Six letters and
    // the zero make 7 * 2 = 14.
    ASSERT_EQ(::RegGetValueW(HKEY_CURRENT_USER, Utf16(key_).c_str(), L"osuuid",
                             RRF_RT_ANY | RRF_NOEXPAND, &type, nullptr, &size),
              ERROR_SUCCESS);
    EXPECT_EQ(type, DWORD(REG_SZ));
    EXPECT_EQ(size, (Utf16("второй").size() + 1) * sizeof(wchar_t));
}

TEST_F(WindowsRegistry, ExpandableTextIsNotExpandedAndAnUnterminatedOneIsCut) {
    const std::wstring expandable = L"%SystemRoot%\\tarnholt";
    SetRaw("path", REG_EXPAND_SZ, expandable.c_str(),
           DWORD((expandable.size() + 1) * sizeof(wchar_t)));
    EXPECT_EQ(*ReadRegistryString(Hive::kCurrentUser, key_, "path"), "%SystemRoot%\\tarnholt");

    const std::wstring unterminated = L"abc";
    // Stores 6 bytes with no zero after them, so the reader has to take the end of the text from
    // the size.
    SetRaw("bare", REG_SZ, unterminated.c_str(), DWORD(unterminated.size() * sizeof(wchar_t)));
    EXPECT_EQ(*ReadRegistryString(Hive::kCurrentUser, key_, "bare"), "abc");

    const std::wstring longer(300, L'y');  // more than the first read buffer holds
    // That is 301 units, or 602 bytes, with the zero, which must not turn up in the 300 characters
    // read back.
    SetRaw("long", REG_SZ, longer.c_str(), DWORD((longer.size() + 1) * sizeof(wchar_t)));
    EXPECT_EQ(*ReadRegistryString(Hive::kCurrentUser, key_, "long"), std::string(300, 'y'));
}

TEST_F(WindowsRegistry, OtherTypesAndMissingValuesAreErrors) {
    const DWORD number = 7;
    SetRaw("number", REG_DWORD, &number, sizeof number);
    auto wrong_type = ReadRegistryString(Hive::kCurrentUser, key_, "number");
    ASSERT_FALSE(wrong_type);
    EXPECT_EQ(wrong_type.error().Message(), "The data type of the value is not a string.");

    // ERROR_FILE_NOT_FOUND as Windows words it, and as Wine does.
    const std::set<std::string> not_found = {"The system cannot find the file specified.",
                                             "File not found."};
    // SetRaw above has created key_, so the first pair is a missing value in an existing key and
    // the second a missing key. Both must come out as the same kind of error.
    for (const auto& [key, value] : {std::pair{key_, std::string("missing")},
                                     std::pair{key_ + "\\absent", std::string("osuuid")}}) {
        auto missing = ReadRegistryString(Hive::kCurrentUser, key, value);
        ASSERT_FALSE(missing) << key << " " << value;
        EXPECT_TRUE(missing.error().Is(ErrorKind::kNotFound));
        EXPECT_TRUE(not_found.contains(missing.error().Message())) << missing.error().Message();
    }
}

TEST_F(WindowsRegistry, TheMachineGuidIsReadFromTheMachineHive) {
    auto guid = ReadRegistryString(Hive::kLocalMachine, kCryptographyKey, "MachineGuid");
    ASSERT_TRUE(guid) << guid.error().Message();
    // A GUID without braces is 32 hex digits and 4 hyphens.
    EXPECT_EQ(guid->size(), 36u) << *guid;
}

}  // namespace
}  // namespace tarnholt::platform
