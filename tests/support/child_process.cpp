/*
 * Runs a program as a forked child whose standard output comes back through a pipe and whose
 * standard error goes to a temporary file. ReadLine cuts the pipe's bytes into lines and keeps the
 * surplus in buffered_ for the next call. Wait reaps the child and stores the result in
 * exit_code_, which the destructor checks so that a reaped pid is neither killed nor waited for
 * again.
 */
#include "support/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
#include <thread>

#include "support/temp_dir.h"

namespace tarnholt::testing {

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& args,
                           const std::map<std::string, std::string>& env) {
    char pattern[] = "/tmp/tarnholt-child-stderr-XXXXXX";
    int err_fd = ::mkstemp(pattern);
    if (err_fd < 0) throw std::runtime_error("mkstemp failed");
    stderr_path_ = pattern;
    // The parent must give up its copy of the write end after the fork, or ReadLine would never
    // see end of output.
    int out[2];
    if (::pipe(out) != 0) throw std::runtime_error("pipe failed");
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        // A test killed midway (a timeout) takes its servers and browsers along.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        ::dup2(out[1], 1);
        ::dup2(err_fd, 2);
        ::close(out[0]);
        ::close(out[1]);
        ::close(err_fd);
        for (const auto& [k, v] : env) ::setenv(k.c_str(), v.c_str(), 1);
        // By convention argv[0] is the program, and execv needs the closing null pointer. When
        // execv fails, Wait reports 127.
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(out[1]);
    ::close(err_fd);
    stdout_ = out[0];
}

ChildProcess::~ChildProcess() {
    if (!exit_code_ && pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    if (stdout_ >= 0) ::close(stdout_);
    ::unlink(stderr_path_.c_str());
}

std::optional<std::string> ChildProcess::ReadLine(std::chrono::milliseconds timeout) {
    auto until = std::chrono::steady_clock::now() + timeout;
    while (true) {
        // Looked at before the clock, so a line already buffered is returned even with a zero
        // timeout: "a\nb" gives "a" and keeps "b".
        if (auto nl = buffered_.find('\n'); nl != std::string::npos) {
            std::string line = buffered_.substr(0, nl);
            buffered_.erase(0, nl + 1);
            return line;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            until - std::chrono::steady_clock::now());
        if (left.count() <= 0) return std::nullopt;
        pollfd p{stdout_, POLLIN, 0};
        if (::poll(&p, 1, int(left.count())) <= 0) continue;
        char buf[4096];
        ssize_t n = ::read(stdout_, buf, sizeof buf);
        if (n <= 0) return std::nullopt;
        buffered_.append(buf, size_t(n));
    }
}

void ChildProcess::Signal(int sig) {
    ::kill(pid_, sig);
}

std::optional<int> ChildProcess::Wait(std::chrono::milliseconds timeout) {
    if (exit_code_) return exit_code_;
    auto until = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < until) {
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            // An end by signal is reported as in a shell: SIGTERM (15) gives 128 + 15 = 143.
            exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return exit_code_;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    // Marks the child as reaped; a later Wait returns -1, not nullopt.
    exit_code_ = -1;
    return std::nullopt;
}

std::string ChildProcess::Stderr() const {
    return ReadFile(stderr_path_);
}

}  // namespace tarnholt::testing
