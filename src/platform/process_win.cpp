/*
 * Starts a child with CreateProcessW, can pump its output into a Writer, and reports its exit
 * code. Start gathers the handles the child may inherit, builds the command line and environment
 * block, creates the process, then hands the pipe's read end to CopyState on a thread. Wait blocks
 * on the process handle, joins that thread and only then reads its error. The mutex guards the
 * finished flag, which makes a second Wait or a late Kill fail with a plain message.
 */
#include <windows.h>

#include <algorithm>
#include <cwctype>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/process.h"
#include "platform/utf16_win.h"
#include "platform/windows_command_line.h"
#include "platform/windows_error_text.h"

namespace tarnholt::platform {
namespace {

// Has to run before another system call on this thread replaces the last error.
std::string LastErrorText(const std::string& what) {
    return what + ": " + SystemErrorText(::GetLastError());
}

// Closes its handle on scope exit, which is what cleans up the early returns in Start. Null is the
// one value that means no handle, so INVALID_HANDLE_VALUE must be turned into null before it is
// stored.
struct OwnedHandle {
    HANDLE h = nullptr;
    OwnedHandle() = default;
    OwnedHandle(const OwnedHandle&) = delete;
    OwnedHandle& operator=(const OwnedHandle&) = delete;
    ~OwnedHandle() { Reset(); }
    void Reset() {
        if (h) ::CloseHandle(h);
        h = nullptr;
    }
    // Gives the handle up without closing it; the caller owns it from then on.
    HANDLE Release() {
        HANDLE out = h;
        h = nullptr;
        return out;
    }
};

// Ours with `extra` laid over (names compare without case, as Windows does),
// as the double-NUL-terminated block CreateProcessW takes.
std::wstring EnvironmentBlock(const std::vector<std::string>& extra) {
    auto name_of = [](const std::wstring& entry) {
        // Entries such as "=C:=C:\" keep their leading "=" in the name.
        std::wstring name = entry.substr(0, entry.find(L'=', 1));
        // Upper case serves the comparison only: "Path=x" is compared as "PATH", while the entry
        // itself keeps its spelling.
        std::transform(name.begin(), name.end(), name.begin(),
                       [](wchar_t c) { return std::towupper(c); });
        return name;
    };
    std::vector<std::wstring> added;
    for (const std::string& e : extra) added.push_back(Utf16(e));

    std::vector<std::wstring> entries;
    if (wchar_t* block = ::GetEnvironmentStringsW()) {
        // The block is a run of NUL-terminated strings ended by an empty one, so each step skips
        // the text and its terminator.
        for (const wchar_t* p = block; *p; p += std::wcslen(p) + 1) {
            std::wstring entry(p);
            bool replaced = std::any_of(added.begin(), added.end(), [&](const std::wstring& a) {
                return name_of(a) == name_of(entry);
            });
            if (!replaced) entries.push_back(std::move(entry));
        }
        ::FreeEnvironmentStringsW(block);
    }
    entries.insert(entries.end(), added.begin(), added.end());

    std::wstring out;
    // The entries A=1 and B=2 become A=1, NUL, B=2, NUL, and the NUL added after the loop closes
    // the block.
    for (const std::wstring& e : entries) out.append(e).push_back(L'\0');
    out.push_back(L'\0');
    return out;
}

// Shared by the Process and the copying thread, so either may go first; the read end closes at the
// latest with the last reference.
struct CopyState {
    OwnedHandle read;
    std::shared_ptr<Writer> output;
    std::optional<Error> error;

    void Run() {
        char buffer[32 * 1024];
        for (;;) {
            DWORD n = 0;
            if (!::ReadFile(read.h, buffer, sizeof buffer, &n, nullptr)) {
                // A broken pipe is the normal end here: it means that the last write handle has
                // been closed.
                if (::GetLastError() != ERROR_BROKEN_PIPE) error = Error(LastErrorText("read |0"));
                break;
            }
            if (n == 0) break;
            // Reading goes on without a Writer so that the child does not block on a full pipe.
            if (!output) continue;
            auto [written, status] = output->Write(std::string_view(buffer, n));
            if (!status) {
                error = status.error();
                break;
            }
            if (written != n) {
                error = Error("short write");
                break;
            }
        }
        // Closed as soon as copying stops, even after a Writer error, so a child that writes on
        // gets an error instead of waiting for a reader.
        read.Reset();
    }
};

}  // namespace

struct Process::Impl {
    OwnedHandle process;
    std::mutex mu;
    bool finished = false;
    std::shared_ptr<CopyState> copy;
    std::thread copier;
};

Process::Process(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

Process::~Process() {
    // A std::thread destroyed while joinable terminates the program; the detached one holds its
    // own reference to CopyState.
    if (impl_ && impl_->copier.joinable()) impl_->copier.detach();
}

Result<std::shared_ptr<Process>> Process::Start(ProcessOptions options) {
    if (!options.dir.empty() &&
        ::GetFileAttributesW(Utf16(options.dir).c_str()) == INVALID_FILE_ATTRIBUTES)
        return Fail(Errorf("chdir {}: {}", options.dir, LastErrorText("GetFileAttributes")));

    // Both pipe ends are created inheritable; the read end loses the flag right afterwards, as it
    // is meant for us alone.
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    OwnedHandle nul, read_end, write_end;
    std::vector<HANDLE> inherited;
    STARTUPINFOEXW info{};
    info.StartupInfo.cb = sizeof info;
    std::shared_ptr<CopyState> copy;

    if (!options.inherit_stdio) {
        HANDLE r = nullptr, w = nullptr;
        if (!::CreatePipe(&r, &w, &inheritable, 0)) return Fail(Error(LastErrorText("pipe")));
        read_end.h = r;
        write_end.h = w;
        ::SetHandleInformation(read_end.h, HANDLE_FLAG_INHERIT, 0);
        HANDLE dev_null = ::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                        &inheritable, OPEN_EXISTING, 0, nullptr);
        // CreateFileW reports failure as INVALID_HANDLE_VALUE, which OwnedHandle would take for a
        // real handle.
        nul.h = dev_null == INVALID_HANDLE_VALUE ? nullptr : dev_null;
        if (!nul.h) return Fail(Error(LastErrorText("open NUL")));
        info.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
        info.StartupInfo.hStdInput = nul.h;
        info.StartupInfo.hStdOutput = write_end.h;
        info.StartupInfo.hStdError = write_end.h;
        inherited = {nul.h, write_end.h};
        copy = std::make_shared<CopyState>();
        copy->output = std::move(options.output);
    } else {
        for (DWORD which : {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
            HANDLE h = ::GetStdHandle(which);
            // Output and error are often the same handle; it goes into the list just once.
            if (h && h != INVALID_HANDLE_VALUE &&
                std::find(inherited.begin(), inherited.end(), h) == inherited.end())
                inherited.push_back(h);
        }
    }

    // Only the handles meant for the child are inherited, whatever else
    // other threads opened as inheritable meanwhile.
    std::vector<char> attribute_storage;
    LPPROC_THREAD_ATTRIBUTE_LIST attributes = nullptr;
    if (!inherited.empty()) {
        // The first call has no buffer and only reports the size needed, so its failure is
        // expected and not checked.
        SIZE_T size = 0;
        ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
        attribute_storage.resize(size);
        // The attribute list keeps a pointer to the data of inherited, so that vector must not
        // change or go away before the list is deleted.
        attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attribute_storage.data());
        if (!::InitializeProcThreadAttributeList(attributes, 1, 0, &size) ||
            !::UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST,
                                         inherited.data(), inherited.size() * sizeof(HANDLE),
                                         nullptr, nullptr))
            return Fail(Error(LastErrorText("process attributes")));
        info.lpAttributeList = attributes;
    }

    std::wstring program = Utf16(options.program);
    // CreateProcessW may write into the command line, so it gets a mutable buffer, unlike the
    // program path.
    std::wstring command_line = Utf16(WindowsCommandLine(options.program, options.args));
    std::wstring env = EnvironmentBlock(options.env);
    std::wstring dir = Utf16(options.dir);
    PROCESS_INFORMATION started{};
    // The Unicode flag matches the wide environment block, and the extended flag makes the system
    // read the attribute list behind StartupInfo. A null folder starts the child in our current
    // one.
    const BOOL ok = ::CreateProcessW(
        program.c_str(), command_line.data(), nullptr, nullptr, inherited.empty() ? FALSE : TRUE,
        CREATE_UNICODE_ENVIRONMENT | EXTENDED_STARTUPINFO_PRESENT, env.data(),
        dir.empty() ? nullptr : dir.c_str(), &info.StartupInfo, &started);
    // Taken before the cleanup below, whose calls could replace the last error.
    const std::string failure = ok ? "" : LastErrorText("fork/exec " + options.program);
    if (attributes) ::DeleteProcThreadAttributeList(attributes);
    // While we hold a write end, the pipe never reports broken and the copying thread would not
    // finish.
    write_end.Reset();
    nul.Reset();
    if (!ok) return Fail(Error(failure));
    ::CloseHandle(started.hThread);

    auto impl = std::make_unique<Impl>();
    impl->process.h = started.hProcess;
    if (copy) {
        // Ownership moves to CopyState, so the local read_end closes nothing when Start returns.
        copy->read.h = read_end.Release();
        impl->copy = copy;
        try {
            impl->copier = std::thread([copy] { copy->Run(); });
        } catch (const std::exception&) {
            // If no thread can be started, the read end closes once the local reference goes too,
            // on return.
            impl->copy.reset();
        }
    }
    return std::shared_ptr<Process>(new Process(std::move(impl)));
}

Status Process::Wait() {
    Impl& p = *impl_;
    // Waits without the lock, so Kill can still get in and end the child.
    if (::WaitForSingleObject(p.process.h, INFINITE) != WAIT_OBJECT_0)
        return Fail(Error(LastErrorText("wait")));
    DWORD code = 0;
    {
        std::lock_guard lock(p.mu);
        if (p.finished) return Fail("wait: process already waited for");
        p.finished = true;
        if (!::GetExitCodeProcess(p.process.h, &code))
            return Fail(Error(LastErrorText("GetExitCodeProcess")));
    }
    // Must come before the error is read below, since the thread writes it without a lock.
    if (p.copier.joinable()) p.copier.join();
    if (code != 0) {
        ExitError detail;
        // DWORD is unsigned, so a crash code such as 0xC0000005 stays positive, as 3221225477.
        detail.code = static_cast<int64_t>(code);
        return Fail(Error::WithDetail(ExitStatusText(code), detail));
    }
    if (p.copy && p.copy->error) return Fail(*p.copy->error);
    return {};
}

Status Process::Kill() {
    Impl& p = *impl_;
    std::lock_guard lock(p.mu);
    if (p.finished) return Fail("os: process already finished");
    // The child ends with exit code 1, so a Wait after a successful Kill normally reports a
    // failure with code 1.
    if (!::TerminateProcess(p.process.h, 1)) return Fail(Error(LastErrorText("TerminateProcess")));
    return {};
}

}  // namespace tarnholt::platform
