// The WebView2 bootstrapper is checked and run through one held file: while
// it is held nobody can write, replace or delete it, yet it still runs.
#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>

#include "platform/process.h"
#include "shell/win32/authenticode.h"
#include "windows_support.h"

namespace tarnholt::shell::win32 {
namespace {

TEST(HeldInstaller, NobodyChangesItWhileItIsCheckedAndRun) {
    tarnholt::testing::WinTempDir dir;
    const auto installer = dir.Path() / L"setup.exe";
    const auto other = dir.Path() / L"other.exe";
    std::filesystem::copy_file(PathFromUtf8(tarnholt::testing::EchoArgsPath()), installer);
    std::filesystem::copy_file(PathFromUtf8(tarnholt::testing::EchoArgsPath()), other);
    {
        auto held = HeldFile::Open(installer.wstring());
        ASSERT_TRUE(held) << held.error().Message();

        HANDLE writer =
            ::CreateFileW(installer.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                          nullptr, OPEN_EXISTING, 0, nullptr);
        EXPECT_EQ(writer, INVALID_HANDLE_VALUE) << "opened for writing";
        if (writer != INVALID_HANDLE_VALUE) ::CloseHandle(writer);
        const struct {
            const char* what;
            BOOL done;
        } swaps[] = {
            {"replaced by another file",
             ::MoveFileExW(other.c_str(), installer.c_str(), MOVEFILE_REPLACE_EXISTING)},
            {"renamed away",
             ::MoveFileExW(installer.c_str(), (dir.Path() / L"moved.exe").c_str(), 0)},
            {"deleted", ::DeleteFileW(installer.c_str())},
        };
        for (const auto& swap : swaps) EXPECT_FALSE(swap.done) << swap.what;

        // The bootstrapper in the test is unsigned: the check reads it through
        // the handle and refuses it, as it would any other.
        auto signer = VerifyMicrosoftSignature(*held);
        ASSERT_FALSE(signer);
        EXPECT_TRUE(signer.error().Message().starts_with("no valid signature ("))
            << signer.error().Message();

        auto ran = platform::RunProcess({.program = PathToUtf8(installer), .args = {"exit", "0"}});
        EXPECT_TRUE(ran) << ran.error().Message();
    }
    EXPECT_TRUE(::DeleteFileW(installer.c_str())) << "the file is free again once it is let go";
}

TEST(HeldInstaller, AMissingFileIsNamed) {
    tarnholt::testing::WinTempDir dir;
    auto held = HeldFile::Open((dir.Path() / L"gone.exe").wstring());
    ASSERT_FALSE(held);
    EXPECT_TRUE(
        held.error().Message().starts_with("open " + PathToUtf8(dir.Path() / "gone.exe") + ": "))
        << held.error().Message();
}

}  // namespace
}  // namespace tarnholt::shell::win32
