/*
 * Starts the game as a Java process and reports how it ended. Launch claims the session by moving
 * its state from idle to running, and LaunchSteps builds the command, starts the process and hands
 * it to a detached thread. That thread runs WaitGame, which frees the session and calls on_done.
 * If the exit code reports a missing DLL, WaitGame first goes through InstallRedist, which may
 * launch the game again and pass the report on to the new run.
 */
#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>

#include "app/client/manifest.h"
#include "app/client/session.h"
#include "base/ring_buffer.h"
#include "base/writer_func.h"
#include "glob/pattern.h"
#include "logger/logger.h"
#include "platform/host.h"
#include "platform/java_runtime.h"
#include "platform/process.h"
#include "platform/target.h"

namespace tarnholt::client {

// One start of the game, shared by the waiter and the cancel function.
struct Session::LaunchRun {
    std::shared_ptr<platform::Process> process;
    std::shared_ptr<RingBuffer> output;
    std::atomic<bool> cancelled{false};
    std::mutex mu;
    LaunchOptions options;  // emptied when a restart takes over the report

    LaunchOptions CurrentOptions() {
        std::lock_guard lock(mu);
        return options;
    }
};

namespace {

std::string ReplaceAll(std::string text, std::string_view from, std::string_view to) {
    // An empty search text is found at every position, so the loop would never end.
    if (from.empty()) return text;
    // The search goes on behind the inserted text, so a replacement that contains the searched
    // text is not replaced again.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

std::string Joined(const std::vector<std::string>& parts, std::string_view separator) {
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i) out += separator;
        out += parts[i];
    }
    return out;
}

// Every piece, empty ones included: "a  b" gives "a", "", "b".
std::vector<std::string> SplitAtSpaces(std::string_view text) {
    std::vector<std::string> out;
    for (;;) {
        const size_t at = text.find(' ');
        out.emplace_back(text.substr(0, at));
        if (at == std::string_view::npos) return out;
        text.remove_prefix(at + 1);
    }
}

// The first entry of the runtime ending with `suffix`, as a full path.
std::optional<std::string> FindInRuntime(const Session& session, const model::CdnFileList& files,
                                         std::string_view suffix) {
    // The runtime's name may stand anywhere in the path, and the order of the list decides between
    // several matches.
    for (const model::CdnFile& f : files)
        if (f.path.find(session.jre_name) != std::string::npos && f.path.ends_with(suffix))
            return session.HomePath(f.path);
    return std::nullopt;
}

}  // namespace

int64_t MaxJavaMemory() {
    // With 16384 MB of memory the limit is 8192, with 4096 it is 4096, and with 256 it is 512.
    return std::clamp<int64_t>(platform::TotalMemoryMb(), 512, 8192);
}

Result<std::string> Session::GetJavaExe(const model::CdnFileList& files) const {
    // Each call searches the whole list, so the windowed program wins even when the console one is
    // listed earlier.
    if (auto exe = FindInRuntime(*this, files, platform::kJavaWindowedExe)) return *exe;
    if (auto exe = FindInRuntime(*this, files, platform::kJavaConsoleExe)) return *exe;
    return Fail(Errorf("java.exe is not found for jre {}", jre_name));
}

Result<std::string> Session::GetRedistExe(const model::CdnFileList& files) const {
    if (auto exe = FindInRuntime(*this, files, platform::kRedistInstallerExe)) return *exe;
    return Fail("redist exe not found");
}

std::vector<std::string> Session::GetJvmArgs(const model::CdnFileList& files) const {
    std::vector<std::string> classpath;
    // Patterns form the outer loop, so the classpath follows the manifest's order rather than the
    // list's. A file that matches two patterns is entered twice.
    for (const std::string& pattern : manifest->classpath)
        for (const model::CdnFile& f : files)
            if (glob::Match(pattern, f.path)) classpath.push_back(HomePath(f.path));

    std::vector<std::string> args{fmt::format("-Xmx{}m", options.memory), "-cp",
                                  Joined(classpath, std::string(1, platform::kPathListSeparator))};
    args.insert(args.end(), manifest->jvm_args.begin(), manifest->jvm_args.end());
    // Splitting an empty text gives one empty piece, which would reach Java as an empty argument
    // ahead of the main class. The user's arguments follow the manifest's.
    if (!options.java_args.empty()) {
        std::vector<std::string> extra = SplitAtSpaces(options.java_args);
        args.insert(args.end(), extra.begin(), extra.end());
    }
    return args;
}

Status Session::Launch(std::optional<LaunchOptions> options) {
    // Only a caller that finds the session idle gets through, so a launch cannot overlap a
    // preparation or another game. From here on each failure must set the state back to idle, or
    // the session would look as if a game were still running.
    if (!StateCas(State::kIdle, State::kRunning)) {
        if (ReadState().state == State::kRunning) return Fail("already running");
        return Fail("client is not ready");
    }
    try {
        Status started = LaunchSteps(options);
        if (!started) StateSet(State::kIdle);
        return started;
    } catch (const std::exception& e) {
        StateSet(State::kIdle);
        return Fail(Errorf("launch client panic: {}", e.what()));
    } catch (...) {
        StateSet(State::kIdle);
        return Fail("launch client panic: unknown fault");
    }
}

// The state is running on entry; a failure here is set back by Launch.
Status Session::LaunchSteps(const std::optional<LaunchOptions>& options) {
    auto self = shared_from_this();  // the waiter keeps the session alive
    if (!manifest) return Fail("launch client: the launch manifest is not loaded");

    const std::string work_dir = HomePath(name);
    // This flattened copy hides the member of the same name for the rest of the method.
    const model::CdnFileList files = this->files.Flatten();

    TARNHOLT_ASSIGN_OR_RETURN(auto java, GetJavaExe(files), "launch client panic: {}");
    std::vector<std::string> command{java};
    for (std::string& arg : GetJvmArgs(files)) command.push_back(std::move(arg));
    command.push_back(manifest->main_class);
    command.insert(command.end(), manifest->client_args.begin(), manifest->client_args.end());

    std::string shown = "[" + Joined(command, " ") + "]";
    // Only the text for the log is masked; the command keeps the real value.
    if (!auth.session.empty()) shown = ReplaceAll(std::move(shown), auth.session, "hidden");
    TLOG("Starting Minecraft {} with args {}", name, shown);

    auto run = std::make_shared<LaunchRun>();
    if (options) run->options = *options;
    run->output = std::make_shared<RingBuffer>(kLaunchOutputBytes);
    // The ring keeps the newest bytes however long the chunk, as the report wants.
    auto writer =
        std::make_shared<util::WriterFunc>([stdout_writer = run->options.output_sink,
                                            ring = run->output](std::string_view chunk) -> Status {
            Status result;
            // A sink failure is returned only after the ring has the chunk, so the report still
            // includes it.
            if (stdout_writer) result = stdout_writer->Write(chunk).status;
            (void)ring->Write(chunk);  // a ring takes every block whole
            return result;
        });

    platform::ProcessOptions start;
    start.program = command.front();
    start.args.assign(command.begin() + 1, command.end());
    start.dir = work_dir;
    start.output = writer;
    // The process must be stored before the cancel function and the waiting thread exist, because
    // both use it without a lock.
    TARNHOLT_ASSIGN_OR_RETURN(run->process, platform::Process::Start(std::move(start)));

    SetCancel([run] {
        // Set before the kill, so that the waiter, woken by the process ending, already sees that
        // the stop was wanted.
        run->cancelled = true;
        if (auto killed = run->process->Kill(); !killed)
            TLOG("Minecraft failed to kill process: {}", killed.error());
    });

    std::thread([self, run] { self->WaitGame(run); }).detach();
    return {};
}

void Session::WaitGame(std::shared_ptr<LaunchRun> run) {
    std::optional<Error> err;
    if (auto waited = run->process->Wait(); !waited) err = waited.error();
    // Idle comes before the report, so on_done finds a session that can be launched again.
    StateSet(State::kIdle);
    // A wanted stop counts as a clean end, which also keeps it out of the installer branch below.
    if (run->cancelled) err.reset();

    if (err) {
        TLOG("Minecraft process exit error: {}", *err);
        // Linux exit codes stop at 255, so only Windows gets here.
        const auto* exit = err->As<platform::ExitError>();
        // The once flag allows one installation attempt. If the restarted game ends with the same
        // code, its error is reported instead of the installer running again.
        if (exit && exit->code == platform::kExitDllNotFound)
            std::call_once(redist, [&] { InstallRedist(*run); });
    } else {
        TLOG("Minecraft process exit successfully");
    }

    // After a successful restart these options are empty, so nothing is reported here and the new
    // run calls on_done when it ends.
    LaunchOptions options = run->CurrentOptions();
    if (options.on_done) options.on_done(run->output->Bytes(), err);
}

void Session::InstallRedist(LaunchRun& run) {
    auto installer = GetRedistExe(files.Flatten());
    if (!installer) {
        TLOG("VC redist installer not found");
        return;
    }
    // While the installer is at work this state makes Launch and Download refuse other callers.
    StateSet(State::kPreparing);
    platform::ProcessOptions start;
    start.program = *installer;
    start.args = {"/q", "/norestart"};
    Status installed = platform::RunProcess(start);
    TLOG("Run {} {}", start.program, Joined(start.args, " "));
    // Must come before the restart below, since Launch only starts from idle.
    StateSet(State::kIdle);
    if (!installed) {
        TLOG("VC redist install failed: {}", installed.error());
        return;
    }

    TLOG("VC redist installed, restarting Minecraft");
    // If the restart fails, the options stay in place and WaitGame reports the first game's exit
    // error.
    if (Status restarted = Launch(run.CurrentOptions()); !restarted) {
        TLOG("Failed to restart Minecraft: {}", restarted.error());
        return;
    }
    // Taken only after the launch, because CurrentOptions locks the same mutex, which one thread
    // cannot lock twice.
    std::lock_guard lock(run.mu);
    run.options = LaunchOptions{};
}

}  // namespace tarnholt::client
