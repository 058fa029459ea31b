// The lock is the first instance of a named pipe per user session: it goes
// with its holder, so a crashed launcher never leaves a stale lock behind. A
// second start writes its arguments as one message and waits for "1".
#include <windows.h>

#include <atomic>
#include <thread>

#include "logger/logger.h"
#include "platform/user_pipe_win.h"
#include "shell/hand_over_message.h"
#include "shell/single_instance.h"

namespace tarnholt::shell {
namespace {

// How long a second start waits for the holder to take its arguments, and
// how long the holder waits for a started message.
constexpr DWORD kHandOverWaitMs = 3000;
constexpr DWORD kMaxMessage = 1 << 20;

struct Handle {
    HANDLE h = nullptr;
    Handle() = default;
    explicit Handle(HANDLE handle) : h(handle == INVALID_HANDLE_VALUE ? nullptr : handle) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() {
        if (h) ::CloseHandle(h);
    }
};

// Completes one overlapped operation: the system's result (ERROR_SUCCESS,
// ERROR_MORE_DATA, ...) and the bytes moved. WAIT_TIMEOUT when `limit_ms`
// passed or `stop` was set first; the operation is cancelled then.
DWORD AwaitIo(HANDLE pipe, OVERLAPPED& o, BOOL ok, DWORD& done, DWORD limit_ms,
              HANDLE stop = nullptr) {
    if (!ok) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_IO_PENDING) {
            HANDLE waits[2] = {o.hEvent, stop};
            if (::WaitForMultipleObjects(stop ? 2 : 1, waits, FALSE, limit_ms) != WAIT_OBJECT_0) {
                ::CancelIoEx(pipe, &o);
                ::GetOverlappedResult(pipe, &o, &done, TRUE);
                return WAIT_TIMEOUT;
            }
        } else if (error != ERROR_MORE_DATA) {
            return error;
        }
    }
    return ::GetOverlappedResult(pipe, &o, &done, FALSE) ? ERROR_SUCCESS : ::GetLastError();
}

// Reads one whole message (the pipe is in message mode).
bool ReadMessage(HANDLE pipe, HANDLE event, std::string& out) {
    char buffer[4096];
    for (;;) {
        OVERLAPPED o{};
        o.hEvent = event;
        DWORD n = 0;
        const DWORD result = AwaitIo(pipe, o, ::ReadFile(pipe, buffer, sizeof buffer, nullptr, &o),
                                     n, kHandOverWaitMs);
        if (result != ERROR_SUCCESS && result != ERROR_MORE_DATA) return false;
        out.append(buffer, n);
        if (out.size() > kMaxMessage) return false;
        if (result == ERROR_SUCCESS) return true;
    }
}

bool WriteMessage(HANDLE pipe, HANDLE event, const std::string& data) {
    OVERLAPPED o{};
    o.hEvent = event;
    DWORD n = 0;
    const BOOL ok = ::WriteFile(pipe, data.data(), static_cast<DWORD>(data.size()), nullptr, &o);
    return AwaitIo(pipe, o, ok, n, kHandOverWaitMs) == ERROR_SUCCESS && n == data.size();
}

class Holder final : public SingleInstance {
public:
    Holder(HANDLE pipe, std::function<void(HandOver)> on_hand_over)
        : pipe_(pipe), on_hand_over_(std::move(on_hand_over)) {
        if (pipe_.h && stop_.h && io_.h) thread_ = std::thread([this] { Serve(); });
    }
    ~Holder() override {
        if (stop_.h) ::SetEvent(stop_.h);
        if (thread_.joinable()) thread_.join();
    }
    Outcome GetOutcome() const override { return Outcome::kFirst; }

private:
    void Serve() {
        for (;;) {
            OVERLAPPED o{};
            o.hEvent = io_.h;
            DWORD unused = 0;
            const DWORD connected =
                AwaitIo(pipe_.h, o, ::ConnectNamedPipe(pipe_.h, &o), unused, INFINITE, stop_.h);
            if (::WaitForSingleObject(stop_.h, 0) == WAIT_OBJECT_0) return;
            if (connected != ERROR_SUCCESS && connected != ERROR_PIPE_CONNECTED) {
                ::DisconnectNamedPipe(pipe_.h);
                continue;
            }
            std::string text;
            if (ReadMessage(pipe_.h, io_.h, text)) {
                HandOver hand_over = DecodeHandOver(text);
                if (on_hand_over_) on_hand_over_(std::move(hand_over));
                if (WriteMessage(pipe_.h, io_.h, "1")) ::FlushFileBuffers(pipe_.h);
            }
            ::DisconnectNamedPipe(pipe_.h);
            if (::WaitForSingleObject(stop_.h, 0) == WAIT_OBJECT_0) return;
        }
    }

    Handle pipe_;
    Handle stop_{::CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    Handle io_{::CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    std::function<void(HandOver)> on_hand_over_;
    std::thread thread_;
};

class Handed final : public SingleInstance {
public:
    Outcome GetOutcome() const override { return Outcome::kHandedOver; }
};

// True when the holder took the arguments and confirmed.
bool SendHandOver(const std::wstring& name, const HandOver& ours) {
    Handle pipe;
    const DWORD deadline = ::GetTickCount() + kHandOverWaitMs;
    for (;;) {
        pipe.h = ::CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                               OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
        if (pipe.h != INVALID_HANDLE_VALUE) break;
        pipe.h = nullptr;
        // Busy with another start, or not listening at all (a hung holder).
        if (::GetLastError() != ERROR_PIPE_BUSY) return false;
        const LONG left = static_cast<LONG>(deadline - ::GetTickCount());
        if (left <= 0 || !::WaitNamedPipeW(name.c_str(), static_cast<DWORD>(left))) return false;
    }
    DWORD mode = PIPE_READMODE_MESSAGE;
    if (!::SetNamedPipeHandleState(pipe.h, &mode, nullptr, nullptr)) return false;
    // The holder answers by coming to the front, which Windows allows only
    // with the leave of the process the user just started: ours.
    if (const DWORD holder = platform::PipeServerProcessId(pipe.h))
        ::AllowSetForegroundWindow(holder);
    Handle event(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!event.h) return false;
    const std::string message = EncodeHandOver(ours);
    std::string ack;
    return WriteMessage(pipe.h, event.h, message) && ReadMessage(pipe.h, event.h, ack) &&
           ack == "1";
}

}  // namespace

std::unique_ptr<SingleInstance> SingleInstance::Acquire(
    const std::string& id, const HandOver& ours, std::function<void(HandOver)> on_hand_over,
    const std::function<bool()>& holder_shows_window) {
    const std::wstring name = platform::UserPipeName(id);
    // Only our user may connect (and so hand us arguments or learn of us).
    // Without our token's user the default security is the better fallback
    // than a launcher that starts twice.
    auto security = platform::UserOnlySecurity::ForCurrentUser();
    if (!security) TLOG("single instance lock {}: {}", id, security.error());
    HANDLE pipe = ::CreateNamedPipeW(
        name.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_FIRST_PIPE_INSTANCE | FILE_FLAG_OVERLAPPED,
        PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, 4096,
        4096, 0, security ? (*security)->Attributes() : nullptr);
    if (pipe != INVALID_HANDLE_VALUE)
        return std::make_unique<Holder>(pipe, std::move(on_hand_over));
    const DWORD error = ::GetLastError();
    const bool held = error == ERROR_ACCESS_DENIED || error == ERROR_PIPE_BUSY;
    if (held && holder_shows_window && !holder_shows_window()) {
        TLOG("single instance lock {} is held, but no launcher window is open; starting anyway",
             id);
        return std::make_unique<Holder>(nullptr, nullptr);
    }
    if (held && SendHandOver(name, ours)) return std::make_unique<Handed>();
    // The holder does not answer: run as a normal instance without the lock.
    TLOG("single instance lock {} is held by a launcher that does not answer; starting anyway", id);
    return std::make_unique<Holder>(nullptr, nullptr);
}

}  // namespace tarnholt::shell
