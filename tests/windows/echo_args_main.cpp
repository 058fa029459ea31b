// A child for the Windows process tests. Its first argument picks what it does:
//   args ...      prints each further argument as "[arg]" on a line of its own
//   env NAME      prints the variable's value, or "(unset)"
//   exit N        writes "out" to standard output, "err" to standard error, ends with N
//   parent        prints the id of the process that started it, as we learn it
//   sleep         waits a minute
//   hold ID       takes the single-instance lock ID, prints "holding PID", and
//                 after the first hand-over prints what it carried and ends
//   run PROGRAM ARGS...  runs PROGRAM on our standard streams, then prints
//                 "parent survived" (ended by the child, it never does)
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <string>

#include "platform/process.h"
#include "platform/self_process.h"
#include "platform/utf16_win.h"
#include "shell/single_instance.h"

using tarnholt::platform::Utf8;

namespace {

void Write(const std::string& text, FILE* to = stdout) {
    std::fwrite(text.data(), 1, text.size(), to);
    std::fflush(to);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) return 2;
    // Bytes as written: the tests compare exact output.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    const std::wstring mode = argv[1];
    if (mode == L"args") {
        for (int i = 2; i < argc; ++i) Write("[" + Utf8(argv[i]) + "]\n");
        return 0;
    }
    if (mode == L"env" && argc == 3) {
        wchar_t value[4096];
        const DWORD n = ::GetEnvironmentVariableW(argv[2], value, 4096);
        Write(n == 0 ? std::string("(unset)") : Utf8(std::wstring(value, n)));
        return 0;
    }
    if (mode == L"exit" && argc == 3) {
        Write("out\n");
        Write("err\n", stderr);
        ::ExitProcess(static_cast<UINT>(std::wcstoul(argv[2], nullptr, 10)));
    }
    if (mode == L"parent") {
        Write(std::to_string(tarnholt::platform::ParentPid()));
        return 0;
    }
    if (mode == L"sleep") {
        ::Sleep(60000);
        return 0;
    }
    if (mode == L"hold" && argc == 3) {
        using tarnholt::shell::SingleInstance;
        HANDLE handed = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
        std::string received;
        auto lock = SingleInstance::Acquire(Utf8(argv[2]), {}, [&](tarnholt::shell::HandOver h) {
            for (const std::string& arg : h.args) received += "[" + arg + "]";
            received += " in " + h.working_dir;
            ::SetEvent(handed);
        });
        if (lock->GetOutcome() != SingleInstance::Outcome::kFirst) return 3;
        Write("holding " + std::to_string(::GetCurrentProcessId()) + "\n");
        if (::WaitForSingleObject(handed, 60000) != WAIT_OBJECT_0) return 4;
        lock.reset();  // answers the second start before going
        Write("handed " + received + "\n");
        return 0;
    }
    if (mode == L"run" && argc >= 3) {
        tarnholt::platform::ProcessOptions options;
        options.program = Utf8(argv[2]);
        for (int i = 3; i < argc; ++i) options.args.push_back(Utf8(argv[i]));
        options.inherit_stdio = true;
        (void)tarnholt::platform::RunProcess(std::move(options));
        Write("parent survived\n");
        return 0;
    }
    return 2;
}
