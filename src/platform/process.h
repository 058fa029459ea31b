// Child processes started without a shell, their standard output and error
// copied through one pipe into a Writer, waited for and killed. Portable
// interface; the body lives in process_<system>.cpp.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "base/error.h"
#include "base/writer.h"

namespace tarnholt::platform {

// Carried by the error of a process that did not end with exit code 0.
struct ExitError : ErrorDetail {
    int64_t code = -1;  // the exit code; -1 when a signal ended the process
};

// "exit status N": decimal below 65536, else "0x" and lower-case hex (the
// NTSTATUS codes Windows processes end with).
inline std::string ExitStatusText(uint64_t code) {
    if (code < (1u << 16)) return fmt::format("exit status {}", code);
    return fmt::format("exit status 0x{:x}", code);
}

struct ProcessOptions {
    std::string program;            // full path; no search, no shell
    std::vector<std::string> args;  // each one argument, program not included
    std::string dir;                // working directory; empty: ours
    // Receives standard output and error interleaved as they arrive, one
    // chunk per call from a copying thread; null discards them. A failing
    // write stops the copying.
    std::shared_ptr<Writer> output;
    // Standard input, output and error are ours instead (output unused).
    bool inherit_stdio = false;
    // "NAME=value" entries laid over our environment.
    std::vector<std::string> env;
};

class Process {
public:
    // Starts the process with our environment (plus `env`). Fails when it
    // cannot start.
    static Result<std::shared_ptr<Process>> Start(ProcessOptions options);

    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    // Blocks until the process has ended and its output is copied. No error
    // for exit code 0; else "exit status N" or "signal: NAME" with an
    // ExitError, or the output writer's error. Call once.
    Status Wait();

    // Ends the process at once (SIGKILL / TerminateProcess); safe from any
    // thread, also while Wait blocks. After Wait has seen the end it fails
    // with "os: process already finished".
    Status Kill();

    struct Impl;

private:
    explicit Process(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// Start and Wait in one.
Status RunProcess(ProcessOptions options);

}  // namespace tarnholt::platform
