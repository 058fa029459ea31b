// Stop requests from console control events. Ctrl+C goes to every process of
// a console, so the events are raised in a child of ours that has a console
// of its own: this executable again, running only the child half below.
#include "platform/signals.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>

#include "platform/process.h"
#include "platform/self_process.h"
#include "support/collected_output.h"

namespace tarnholt::platform {
namespace {

constexpr const char* kChildVariable = "TARNHOLT_STOP_REQUEST_CHILD";
constexpr DWORD kGenerous = 60'000;

std::atomic<DWORD> system_thread{0};
HANDLE second_event_seen = nullptr;

// Registered after ours, so it sees each event first and passes it on.
BOOL WINAPI WatchEvents(DWORD) {
    if (system_thread.exchange(::GetCurrentThreadId()) != 0) ::SetEvent(second_event_seen);
    return FALSE;
}

TEST(WindowsStopRequest, ChildHalf) {
    if (!GetEnv(kChildVariable))
        GTEST_SKIP() << "runs as the child of CtrlCCallsOnStopOnceOnAThreadOfItsOwn";
    ::FreeConsole();
    ASSERT_TRUE(::AllocConsole()) << "error " << ::GetLastError();

    HANDLE stopped = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    second_event_seen = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::atomic<int> calls{0};
    std::atomic<DWORD> stop_thread{0};
    OnStopRequest([&] {
        stop_thread = ::GetCurrentThreadId();
        ++calls;
        ::SetEvent(stopped);
    });
    ASSERT_TRUE(::SetConsoleCtrlHandler(WatchEvents, TRUE));

    ASSERT_TRUE(::GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0)) << "error " << ::GetLastError();
    ASSERT_EQ(::WaitForSingleObject(stopped, kGenerous), WAIT_OBJECT_0);
    EXPECT_NE(stop_thread.load(), ::GetCurrentThreadId());
    EXPECT_NE(stop_thread.load(), system_thread.load());

    // A second request is swallowed (else the default handler would end this
    // process) and calls nobody. (Wine raises no Ctrl+Break for a whole
    // console, so both are Ctrl+C.)
    ASSERT_TRUE(::GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0)) << "error " << ::GetLastError();
    ASSERT_EQ(::WaitForSingleObject(second_event_seen, kGenerous), WAIT_OBJECT_0);
    ::Sleep(500);  // a wrong second call would have time to arrive
    EXPECT_EQ(calls.load(), 1);
}

TEST(WindowsStopRequest, CtrlCCallsOnStopOnceOnAThreadOfItsOwn) {
    auto self = ExecutablePath();
    ASSERT_TRUE(self);
    auto output = std::make_shared<testing::CollectedOutput>();
    ProcessOptions options{*self, {"--gtest_filter=WindowsStopRequest.ChildHalf"}, "", output};
    options.env = {std::string(kChildVariable) + "=1"};
    Status done = RunProcess(std::move(options));
    EXPECT_TRUE(done) << done.error().Message() << "\n" << output->Get();
    EXPECT_NE(output->Get().find("[  PASSED  ] 1 test"), std::string::npos) << output->Get();
}

}  // namespace
}  // namespace tarnholt::platform
