// Finding the WebView2 runtime as the window does: the version read from the
// registered folder's name, and the minimum it accepts.
#include <gtest/gtest.h>

#include <windows.h>

#include "shell/win32/webview2_runtime.h"

namespace tarnholt::shell::win32 {
namespace {

// Checks how a WebView2 runtime is found, judged and loaded. The first tests give literals to the
// version parser and the minimum check; the RegisteredRuntime ones write a folder under this
// per-user key, let FindRuntime read it, and pass the result to IsRecentEnough or LoadRuntime.
// They share one registry value, which TearDown deletes after each test.
constexpr const wchar_t* kClientState =
    L"SOFTWARE\\Microsoft\\EdgeUpdate\\ClientState\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";

// Three or five numbers, an empty one between two dots, or a plain word give nullopt, never a
// partly filled version.
TEST(WebView2Runtime, ParsesFourNumberVersions) {
    struct Case {
        const wchar_t* text;
        std::optional<RuntimeVersion> want;
    } cases[] = {
        {L"120.0.2210.91", RuntimeVersion{120, 0, 2210, 91}},
        {L"109.0.1518.78", RuntimeVersion{109, 0, 1518, 78}},
        {L"120.0.2210", std::nullopt},
        {L"120.0.2210.91.1", std::nullopt},
        {L"120..2210.91", std::nullopt},
        {L"Application", std::nullopt},
        {L"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseRuntimeVersion(c.text), c.want) << static_cast<const void*>(c.text);
}

TEST(WebView2Runtime, AcceptsTheLastRuntimeForWindows7AndLater) {
    EXPECT_TRUE(IsRecentEnough({L"", {109, 0, 1518, 78}}));
    EXPECT_TRUE(IsRecentEnough({L"", {120, 0, 0, 0}}));
    EXPECT_FALSE(IsRecentEnough({L"", {109, 0, 1518, 77}}));
    EXPECT_FALSE(IsRecentEnough({L"", {108, 0, 1462, 76}}));
}

// The per-user value, as the bootstrapper leaves it for a user install.
class RegisteredRuntime : public ::testing::Test {
protected:
    // The size is in bytes and takes in the closing null: the 33 characters ending in "latest"
    // below give (33 + 1) * 2 = 68. A second call replaces the value.
    void Register(const std::wstring& folder) {
        HKEY key = nullptr;
        ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, kClientState, 0, nullptr, 0,
                                    KEY_SET_VALUE | KEY_WOW64_32KEY, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        ::RegSetValueExW(key, L"EBWebView", 0, REG_SZ,
                         reinterpret_cast<const BYTE*>(folder.c_str()),
                         static_cast<DWORD>((folder.size() + 1) * sizeof(wchar_t)));
        ::RegCloseKey(key);
    }
    void TearDown() override {
        HKEY key = nullptr;
        if (::RegOpenKeyExW(HKEY_CURRENT_USER, kClientState, 0, KEY_SET_VALUE | KEY_WOW64_32KEY,
                            &key) == ERROR_SUCCESS) {
            ::RegDeleteValueW(key, L"EBWebView");
            ::RegCloseKey(key);
        }
    }
};

TEST_F(RegisteredRuntime, TakesTheVersionFromTheFolderName) {
    // The folder found must come back without this trailing backslash.
    Register(
        L"C:\\Users\\ann\\AppData\\Local\\Microsoft\\EdgeWebView\\Application\\120.0.2210.91\\");
    auto found = FindRuntime();
    ASSERT_TRUE(found);
    EXPECT_EQ(found->version, (RuntimeVersion{120, 0, 2210, 91}));
    EXPECT_EQ(
        found->folder,
        L"C:\\Users\\ann\\AppData\\Local\\Microsoft\\EdgeWebView\\Application\\120.0.2210.91");
    EXPECT_TRUE(IsRecentEnough(*found));
}

// An old runtime is still found and left to IsRecentEnough to refuse; a folder name without a
// version gives no runtime at all.
TEST_F(RegisteredRuntime, AnOldOrUnreadableRegistrationIsNotEnough) {
    Register(L"C:\\EdgeWebView\\Application\\108.0.1462.76");
    auto old = FindRuntime();
    ASSERT_TRUE(old);
    EXPECT_FALSE(IsRecentEnough(*old));
    Register(L"C:\\EdgeWebView\\Application\\latest");
    EXPECT_FALSE(FindRuntime());
}

TEST_F(RegisteredRuntime, AFolderWithoutTheRuntimeFailsToLoadWithItsPath) {
    Register(L"C:\\nowhere\\Application\\120.0.2210.91");
    // Finding goes by the name alone; that the folder is not there comes out when loading.
    auto found = FindRuntime();
    ASSERT_TRUE(found);
    auto loaded = LoadRuntime(*found);
    ASSERT_FALSE(loaded);
    EXPECT_NE(loaded.error().Message().find("EmbeddedBrowserWebView.dll"), std::string::npos)
        << loaded.error().Message();
}

}  // namespace
}  // namespace tarnholt::shell::win32
