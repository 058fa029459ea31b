// What the machine and the user's folders look like from a Windows build.
#include <windows.h>

#include <shlobj.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "app/machine_id.h"
#include "base/path.h"
#include "base/uuid.h"
#include "platform/host.h"
#include "platform/registry.h"
#include "platform/user_dirs.h"
#include "platform/utf16_win.h"

namespace tarnholt::platform {
namespace {

// Compares what the platform layer reports with what Windows itself says. Memory is checked
// against GlobalMemoryStatusEx, the machine id against the registry, and the folders against the
// shell and the path of the running module. Values that must be stable are read twice.
TEST(WindowsHost, SystemNameVersionAndMemory) {
    auto [name, label] = OsNameVersion();
    EXPECT_EQ(name, "Windows");
    EXPECT_TRUE((std::set<std::string>{"7", "8", "8.1", "10", "11"}.contains(label))) << label;
    EXPECT_EQ(OsNameVersion().second, label);

    MEMORYSTATUSEX memory{};
    // GlobalMemoryStatusEx fails unless the structure's size is set first.
    memory.dwLength = sizeof memory;
    ASSERT_TRUE(::GlobalMemoryStatusEx(&memory));
    EXPECT_GT(TotalMemoryMb(), 0);
    // Shifting by 20 turns bytes into whole mebibytes, rounding down: 8589934592 bytes give 8192.
    EXPECT_EQ(TotalMemoryMb(), int64_t(memory.ullTotalPhys >> 20));
}

TEST(WindowsHost, GuidIsTheMachinesOwnAndStable) {
    auto first = app::GetGuid();
    // Must be an ASSERT, since the lines below dereference the result.
    ASSERT_TRUE(first) << first.error().Message();
    EXPECT_TRUE(tarnholt::IsValidUuid(*first)) << *first;
    EXPECT_EQ(*app::GetGuid(), *first);
    // Wine's prefix has a MachineGuid, so the per-user fallback is not reached.
    auto machine = ReadRegistryString(Hive::kLocalMachine, kCryptographyKey, "MachineGuid");
    ASSERT_TRUE(machine);
    EXPECT_EQ(*first, *machine);
}

TEST(WindowsUserDirs, ConfigFolderInRoamingAppDataAndTheExecutablesFolder) {
    auto config = UserConfigDir();
    ASSERT_TRUE(config) << config.error().Message();
    EXPECT_TRUE(std::filesystem::is_directory(PathFromUtf8(*config))) << *config;
    PWSTR roaming = nullptr;
    ASSERT_TRUE(SUCCEEDED(::SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &roaming)));
    EXPECT_EQ(PathFromUtf8(*config), std::filesystem::path(roaming) / "Tarnholt");
    ::CoTaskMemFree(roaming);

    EXPECT_EQ(DefaultDataDir(), "");

    wchar_t self[MAX_PATH];
    DWORD n = ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    ASSERT_GT(n, 0u);
    const std::string dir = ExecutableDir();
    // On success n is the length without the terminating null, so it gives the exact extent of the
    // path.
    EXPECT_EQ(PathFromUtf8(dir), std::filesystem::path(std::wstring(self, n)).parent_path());
    // Ties the test to the name of its own executable; renaming that target breaks this check.
    EXPECT_TRUE(std::filesystem::exists(PathFromUtf8(dir) / "test_windows.exe")) << dir;
}

}  // namespace
}  // namespace tarnholt::platform
