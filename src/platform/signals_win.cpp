// Console control events stand in for SIGINT and SIGTERM. A process without
// a console (the launcher's window) never receives them, which is as it
// should be: it is stopped through its window.
#include <windows.h>

#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/signals.h"

namespace tarnholt::platform {
namespace {

std::mutex stop_mu;
std::function<void()> stop_handler;  // emptied by the first request
bool handler_installed = false;

BOOL WINAPI OnConsoleEvent(DWORD event) {
    const bool closing =
        event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT;
    if (!closing && event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
    std::function<void()> on_stop;
    {
        std::lock_guard lock(stop_mu);
        on_stop = std::exchange(stop_handler, nullptr);
    }
    if (on_stop) {
        auto call = std::make_shared<std::function<void()>>(std::move(on_stop));
        try {
            std::thread([call] { (*call)(); }).detach();
        } catch (const std::exception&) {
            // No thread to be had: this one is the system's, not the caller's, so it will do.
            (*call)();
        }
    }
    // For these the system ends the process as soon as the handler returns.
    // Holding on gives main the time to shut down and exit on its own, within
    // the grace period after which the system ends it anyway.
    if (closing) ::Sleep(INFINITE);
    return TRUE;
}

}  // namespace

void OnStopRequest(std::function<void()> on_stop) {
    std::lock_guard lock(stop_mu);
    stop_handler = std::move(on_stop);
    if (!handler_installed) handler_installed = ::SetConsoleCtrlHandler(OnConsoleEvent, TRUE) != 0;
}

}  // namespace tarnholt::platform
