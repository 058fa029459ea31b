/*
 * Starts a child with posix_spawn, can pump its output into a Writer, and reports how it ended.
 * Start prepares the file actions, signal settings and environment, spawns, then runs CopyState on
 * a thread that reads the pipe until end of file. Wait reaps the child and joins that thread
 * before it looks at the copy error. The mutex and the finished flag keep Kill from signalling a
 * pid that Wait has already given back.
 */
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>

#include "platform/error_text.h"
#include "platform/process.h"

extern char** environ;

namespace tarnholt::platform {
namespace {

// Go's names of the Linux signals, which its process errors use.
std::string SignalName(int sig) {
    static const char* const kNames[] = {
        nullptr,
        "hangup",
        "interrupt",
        "quit",
        "illegal instruction",
        "trace/breakpoint trap",
        "aborted",
        "bus error",
        "floating point exception",
        "killed",
        "user defined signal 1",
        "segmentation fault",
        "user defined signal 2",
        "broken pipe",
        "alarm clock",
        "terminated",
        "stack fault",
        "child exited",
        "continued",
        "stopped (signal)",
        "stopped",
        "stopped (tty input)",
        "stopped (tty output)",
        "urgent I/O condition",
        "CPU time limit exceeded",
        "file size limit exceeded",
        "virtual timer expired",
        "profiling timer expired",
        "window changed",
        "I/O possible",
        "power failure",
        "bad system call",
    };
    // The table is indexed by signal number, so 15 gives "terminated"; zero, negatives and numbers
    // from 32 up fall through, 34 becoming "signal 34".
    if (sig > 0 && sig < static_cast<int>(std::size(kNames))) return kNames[sig];
    return fmt::format("signal {}", sig);
}

// Turns a failed wait status into an Error. A child ended by signal 9 reads "signal: killed" and
// leaves the detail at its default code; a child that exits with 3 carries 3 in the detail.
Error ExitFailure(int status) {
    ExitError detail;
    if (WIFSIGNALED(status)) {
        std::string text = "signal: " + SignalName(WTERMSIG(status));
        if (WCOREDUMP(status)) text += " (core dumped)";
        return Error::WithDetail(std::move(text), detail);
    }
    detail.code = WEXITSTATUS(status);
    return Error::WithDetail(ExitStatusText(static_cast<uint64_t>(detail.code)), detail);
}

// Owned jointly by the Process and its copying thread, so that a Process
// dropped without Wait leaves the thread nothing dangling.
struct CopyState {
    int fd = -1;
    std::shared_ptr<Writer> output;
    std::optional<Error> error;

    // Covers a copy that never ran, as after a failed spawn. Run sets fd to -1 once it has closed
    // it, so the descriptor is not closed a second time here.
    ~CopyState() {
        if (fd >= 0) ::close(fd);
    }

    void Run() {
        char buffer[32 * 1024];
        for (;;) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            // End of file comes only once every write end is closed: ours, the child's, and those
            // its own children inherited.
            if (n == 0) break;
            if (n < 0) {
                if (errno == EINTR) continue;
                error = Error("read |0: " + ErrnoText(errno));
                break;
            }
            // Without a Writer the pipe is still drained, or the child would block once it filled
            // up.
            if (!output) continue;
            auto [written, status] =
                output->Write(std::string_view(buffer, static_cast<size_t>(n)));
            if (!status) {
                error = status.error();
                break;
            }
            if (written != static_cast<size_t>(n)) {
                error = Error("short write");
                break;
            }
        }
        // The child now meets a broken pipe if it writes on, as with Go's copy.
        ::close(fd);
        fd = -1;
    }
};

class SpawnSetup {
public:
    SpawnSetup() {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attr);
    }
    ~SpawnSetup() {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attr);
    }
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
};

// Ours with `extra` laid over: an entry replaces one of the same name.
std::vector<std::string> MergedEnvironment(const std::vector<std::string>& extra) {
    // Cuts at the first "=", so "A=b=c" has the name "A"; an entry without one is all name.
    auto name_of = [](std::string_view entry) { return entry.substr(0, entry.find('=')); };
    std::vector<std::string> merged;
    for (char** e = environ; e && *e; ++e) {
        std::string_view entry(*e);
        bool replaced = false;
        for (const std::string& add : extra) replaced = replaced || name_of(add) == name_of(entry);
        if (!replaced) merged.emplace_back(entry);
    }
    // With HOME=/a and LANG=C of ours and HOME=/b in extra, the result is LANG=C, HOME=/b.
    merged.insert(merged.end(), extra.begin(), extra.end());
    return merged;
}

}  // namespace

struct Process::Impl {
    pid_t pid = -1;
    std::mutex mu;
    bool finished = false;  // reaped: the pid may belong to someone else now
    std::shared_ptr<CopyState> copy;
    std::thread copier;
};

Process::Process(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

Process::~Process() {
    // Destroying a std::thread that is still joinable would terminate the whole program.
    if (impl_ && impl_->copier.joinable()) impl_->copier.detach();
}

Result<std::shared_ptr<Process>> Process::Start(ProcessOptions options) {
    if (!options.dir.empty()) {
        struct stat st {};
        if (::stat(options.dir.c_str(), &st) != 0)
            return Fail(Errorf("chdir {}: {}", options.dir, ErrnoText(errno)));
    }

    int fds[2] = {-1, -1};
    std::shared_ptr<CopyState> copy;
    SpawnSetup setup;
    if (!options.inherit_stdio) {
        // Close-on-exec keeps both ends out of programs that other threads start meanwhile; the
        // dup2 copies made for the child do not carry the flag.
        if (::pipe2(fds, O_CLOEXEC) != 0) return Fail(Errorf("pipe: {}", ErrnoText(errno)));
        copy = std::make_shared<CopyState>();
        copy->fd = fds[0];
        copy->output = std::move(options.output);
        posix_spawn_file_actions_addopen(&setup.actions, 0, "/dev/null", O_RDONLY, 0);
        // File actions run in the child in the order they were added, so the pipe has to reach 1
        // and 2 before closefrom closes its original descriptor.
        posix_spawn_file_actions_adddup2(&setup.actions, fds[1], 1);
        posix_spawn_file_actions_adddup2(&setup.actions, fds[1], 2);
    }
    // Only the standard streams pass on: a restarted launcher must not hold
    // the old one's connections open, nor a game our listening sockets.
    posix_spawn_file_actions_addclosefrom_np(&setup.actions, 3);
    if (!options.dir.empty())
        posix_spawn_file_actions_addchdir_np(&setup.actions, options.dir.c_str());
    // Our threads block the stop signals and may ignore others; the game
    // starts with neither.
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    // The system does not let the handling of SIGKILL and SIGSTOP be changed, so they stay out of
    // the set to reset.
    sigdelset(&all, SIGKILL);
    sigdelset(&all, SIGSTOP);
    posix_spawnattr_setsigmask(&setup.attr, &none);
    posix_spawnattr_setsigdefault(&setup.attr, &all);
    posix_spawnattr_setflags(&setup.attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::vector<char*> argv;
    // The two extra slots hold the program as argv[0] and the closing null. The pointers lead into
    // the strings of options, which must stay unchanged until the spawn returns.
    argv.reserve(options.args.size() + 2);
    argv.push_back(options.program.data());
    for (std::string& arg : options.args) argv.push_back(arg.data());
    argv.push_back(nullptr);

    std::vector<std::string> env_entries = MergedEnvironment(options.env);
    std::vector<char*> envp;
    envp.reserve(env_entries.size() + 1);
    for (std::string& entry : env_entries) envp.push_back(entry.data());
    envp.push_back(nullptr);

    pid_t pid = -1;
    // posix_spawn returns the error number instead of setting errno, and takes the program as a
    // path without searching PATH.
    const int rc = ::posix_spawn(&pid, options.program.c_str(), &setup.actions, &setup.attr,
                                 argv.data(), envp.data());
    // Our write end has to go, on success too, or the copying thread would never see end of file.
    if (fds[1] >= 0) ::close(fds[1]);
    if (rc != 0) return Fail(Errorf("fork/exec {}: {}", options.program, ErrnoText(rc)));

    auto impl = std::make_unique<Impl>();
    impl->pid = pid;
    impl->copy = copy;
    if (copy) {
        try {
            impl->copier = std::thread([copy] { copy->Run(); });
        } catch (const std::exception&) {
            // The output has nowhere to go; the pipe closes with CopyState.
            impl->copy.reset();
        }
    }
    return std::shared_ptr<Process>(new Process(std::move(impl)));
}

Status Process::Wait() {
    Impl& p = *impl_;
    // Wait without reaping first: until the reap, the pid stays ours and Kill
    // can use it safely.
    siginfo_t info{};
    for (;;) {
        if (::waitid(P_PID, static_cast<id_t>(p.pid), &info, WEXITED | WNOWAIT) == 0) break;
        // Other failures are left for the code below to report: a second Wait finds no child here
        // and then meets the finished flag.
        if (errno != EINTR) break;
    }
    int status = 0;
    {
        // Taken only after the child has ended, so Kill is not shut out while it runs.
        std::lock_guard lock(p.mu);
        if (p.finished) return Fail("wait: process already waited for");
        while (::waitpid(p.pid, &status, 0) < 0) {
            if (errno != EINTR) {
                p.finished = true;
                return Fail(Errorf("wait: {}", ErrnoText(errno)));
            }
        }
        p.finished = true;
    }
    // The join ensures that the copying is over when Wait returns, and lets the thread's error be
    // read without a lock.
    if (p.copier.joinable()) p.copier.join();
    // The child's own failure takes precedence over a copy error, which is reported only after a
    // zero exit.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return Fail(ExitFailure(status));
    if (p.copy && p.copy->error) return Fail(*p.copy->error);
    return {};
}

Status Process::Kill() {
    Impl& p = *impl_;
    // Held across both the check and the signal, so that Wait cannot reap the child and free its
    // pid in between.
    std::lock_guard lock(p.mu);
    if (p.finished) return Fail("os: process already finished");
    if (::kill(p.pid, SIGKILL) != 0) return Fail(Errorf("kill: {}", ErrnoText(errno)));
    return {};
}

}  // namespace tarnholt::platform
