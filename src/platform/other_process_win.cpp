/*
 * Holds a process through a kernel handle, which keeps the process object, and so its id, from
 * being reused until Handle closes it.
 */
#include <windows.h>

#include "platform/other_process.h"
#include "platform/windows_error_text.h"

namespace tarnholt::platform {
namespace {

// "OpenProcess: The parameter is incorrect.", as the rest of the log words them.
Error LastError(const char* call) {
    // Call this straight after the failure, since another system call may overwrite the last
    // error.
    return Errorf("{}: {}", call, SystemErrorText(::GetLastError()));
}

}  // namespace

struct OtherProcess::Handle {
    HANDLE process = nullptr;
    ~Handle() {
        if (process) ::CloseHandle(process);
    }
};

OtherProcess::OtherProcess(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}
OtherProcess::~OtherProcess() = default;

Result<std::unique_ptr<OtherProcess>> OtherProcess::Open(int pid) {
    // Kill needs the terminate right and WaitFor the synchronize right; asking for them here makes
    // a refusal show up in Open.
    HANDLE process =
        ::OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE,
                      static_cast<DWORD>(pid));
    if (!process) return Fail(LastError("OpenProcess"));
    auto handle = std::make_unique<Handle>();
    handle->process = process;
    return std::unique_ptr<OtherProcess>(new OtherProcess(std::move(handle)));
}

Status OtherProcess::Kill() {
    // The process ends with exit code 1. The call only starts the termination, so use WaitFor to
    // learn when it is over.
    if (!::TerminateProcess(handle_->process, 1)) return Fail(LastError("TerminateProcess"));
    return {};
}

Result<bool> OtherProcess::WaitFor(std::chrono::milliseconds limit) {
    // A process handle becomes signalled when the process ends, and stays so.
    switch (::WaitForSingleObject(handle_->process, static_cast<DWORD>(limit.count()))) {
        case WAIT_OBJECT_0: return true;
        case WAIT_TIMEOUT: return false;
        default: return Fail(LastError("WaitForSingleObject"));
    }
}

}  // namespace tarnholt::platform
