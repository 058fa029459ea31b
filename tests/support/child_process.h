// A real child process for end-to-end tests: its standard output is read line
// by line, its standard error collected in a file.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tarnholt::testing {

class ChildProcess {
public:
    // Starts `program` with `args`; `env` entries are added to (or replace in)
    // this process's environment.
    ChildProcess(const std::string& program, const std::vector<std::string>& args,
                 const std::map<std::string, std::string>& env = {});
    ~ChildProcess();

    // The next line of standard output without its line break; nullopt at end
    // of output or when `timeout` passes.
    std::optional<std::string> ReadLine(std::chrono::milliseconds timeout);

    void Signal(int sig);
    // Waits for the exit; gives the exit code, or nullopt after `timeout`
    // (the child is then killed).
    std::optional<int> Wait(std::chrono::milliseconds timeout);

    std::string Stderr() const;

private:
    pid_t pid_ = -1;
    int stdout_ = -1;
    std::string buffered_;
    std::string stderr_path_;
    std::optional<int> exit_code_;
};

}  // namespace tarnholt::testing
