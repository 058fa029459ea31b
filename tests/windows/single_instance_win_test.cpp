// The single-instance pipe on Windows: only the user who runs the launcher
// may open it, and a second start learns which process holds it (the one it
// lets come to the front) before handing over.
#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <thread>

#include "platform/process.h"
#include "platform/user_pipe_win.h"
#include "platform/utf16_win.h"
#include "shell/single_instance.h"
#include "support/collected_output.h"
#include "windows_support.h"

namespace tarnholt::shell {
namespace {

using platform::Utf8;

// The random part is drawn once per process and the counter grows with each call, giving for
// example "win-test-123-0" and then "win-test-123-1". Neither a parallel run nor another test here
// then meets the same pipe.
std::string FreshId() {
    static const unsigned kRun = std::random_device{}();
    static int counter = 0;
    return "win-test-" + std::to_string(kRun) + "-" + std::to_string(counter++);
}

// Compares with INVALID_HANDLE_VALUE because that, not null, is what CreateFileW returns on
// failure. A copy would close the handle twice, so OpenClient builds its result directly in the
// caller's variable.
struct OwnedHandle {
    HANDLE h;
    ~OwnedHandle() {
        if (h != INVALID_HANDLE_VALUE) ::CloseHandle(h);
    }
};

OwnedHandle OpenClient(const std::string& id) {
    // GENERIC_READ brings READ_CONTROL, enough to read the descriptor back.
    return {::CreateFileW(platform::UserPipeName(id).c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                          nullptr, OPEN_EXISTING, 0, nullptr)};
}

std::string SidText(PSID sid) {
    LPWSTR text = nullptr;
    if (!::ConvertSidToStringSidW(sid, &text)) return "(bad sid)";
    // The text is copied before the system's buffer is freed.
    std::string out = Utf8(text);
    ::LocalFree(text);
    return out;
}

// Our token's user, read here rather than through the code under test.
std::string OwnTokenUser() {
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return "";
    // Holds the TOKEN_USER and, behind it, the SID its pointer refers to, so the SID must be
    // turned into text before this function returns. A SID takes at most 68 bytes.
    char buffer[512];
    DWORD size = 0;
    const BOOL ok = ::GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &size);
    ::CloseHandle(token);
    return ok ? SidText(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid) : "";
}

TEST(WindowsSingleInstance, OnlyTheCurrentUserMayOpenTheLock) {
    const std::string id = FreshId();
    // The lock has to outlive the client below, since it is what keeps the pipe open.
    auto lock = SingleInstance::Acquire(id, {}, nullptr);
    ASSERT_EQ(lock->GetOutcome(), SingleInstance::Outcome::kFirst);
    OwnedHandle client = OpenClient(id);
    ASSERT_NE(client.h, INVALID_HANDLE_VALUE) << "error " << ::GetLastError();

    PSID owner = nullptr;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    // The owner and the DACL point into the descriptor, so it is freed after the last look at
    // both.
    ASSERT_EQ(::GetSecurityInfo(client.h, SE_KERNEL_OBJECT,
                                OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner,
                                nullptr, &dacl, nullptr, &descriptor),
              static_cast<DWORD>(ERROR_SUCCESS));
    const std::string user = OwnTokenUser();
    ASSERT_FALSE(user.empty());
    EXPECT_EQ(SidText(owner), user);
    // No DACL at all would let everyone in: there must be one, naming us alone.
    ASSERT_NE(dacl, nullptr);
    std::vector<std::string> entries;
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
        void* ace = nullptr;
        ASSERT_TRUE(::GetAce(dacl, i, &ace));
        const auto* header = static_cast<ACE_HEADER*>(ace);
        // Entries of another type are recorded rather than skipped, so that they make the final
        // comparison fail.
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE) {
            entries.push_back("type " + std::to_string(header->AceType));
            continue;
        }
        const auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
        // SidStart is the first word of a SID of variable length stored in place, so its address
        // is the SID itself.
        entries.push_back(fmt::format("allow {:#x} {}", allowed->Mask,
                                      SidText(const_cast<DWORD*>(&allowed->SidStart))));
    }
    ::LocalFree(descriptor);
    // Comparing the whole list rejects an extra entry as well as a different mask; FILE_ALL_ACCESS
    // prints as 0x1f01ff.
    EXPECT_EQ(entries,
              std::vector<std::string>{fmt::format("allow {:#x} {}", FILE_ALL_ACCESS, user)});
}

TEST(WindowsSingleInstance, ASecondStartLearnsTheHoldersProcessAndHandsOver) {
    const std::string id = FreshId();
    auto output = std::make_shared<testing::CollectedOutput>();
    // The holder runs in a process of its own, so the id learned through the pipe can be told from
    // ours.
    auto holder = platform::Process::Start({testing::EchoArgsPath(), {"hold", id}, "", output});
    ASSERT_TRUE(holder) << holder.error().Message();

    std::string holding;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
        holding = output->Get();
        // Output may arrive in pieces, and half a line could give a shortened process id, so the
        // loop waits for the newline. After 30 seconds it gives up and the checks below report
        // what came.
        if (holding.ends_with("\n")) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(holding.starts_with("holding ")) << holding;
    // "holding " is 8 characters, and stoul stops at the newline after the number.
    const DWORD holder_pid = std::stoul(holding.substr(8));
    EXPECT_NE(holder_pid, ::GetCurrentProcessId());
    {
        // What the second start asks of the pipe before it hands over.
        OwnedHandle client = OpenClient(id);
        ASSERT_NE(client.h, INVALID_HANDLE_VALUE) << "error " << ::GetLastError();
        EXPECT_EQ(platform::PipeServerProcessId(client.h), holder_pid);
    }

    // The client above is closed by now, so its connection does not stand in the way of this one.
    auto second = SingleInstance::Acquire(id, {{"-dir", "Мои игры"}, "C:\\Рабочая папка"}, nullptr);
    EXPECT_EQ(second->GetOutcome(), SingleInstance::Outcome::kHandedOver);
    // Waiting for the holder to end makes sure its last line has been collected.
    ASSERT_TRUE((*holder)->Wait()) << output->Get();
    // Comparing the full output also shows that the bare connection made earlier printed nothing.
    EXPECT_EQ(output->Get(), holding + "handed [-dir][Мои игры] in C:\\Рабочая папка\n");
}

}  // namespace
}  // namespace tarnholt::shell
