#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>

#include "app/client/client.h"
#include "app/client/manifest.h"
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
struct Client::launchRun {
    std::shared_ptr<platform::Process> process;
    std::shared_ptr<RingBuffer> output;
    std::atomic<bool> cancelled{false};
    std::mutex mu;
    LaunchOptions options;  // emptied when a restart takes over the report

    LaunchOptions currentOptions() {
        std::lock_guard lock(mu);
        return options;
    }
};

namespace {

std::string replaceAll(std::string text, std::string_view from, std::string_view to) {
    if (from.empty()) return text;
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

std::string joined(const std::vector<std::string>& parts, std::string_view separator) {
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i) out += separator;
        out += parts[i];
    }
    return out;
}

// Every piece, empty ones included: "a  b" gives "a", "", "b".
std::vector<std::string> splitAtSpaces(std::string_view text) {
    std::vector<std::string> out;
    for (;;) {
        const size_t at = text.find(' ');
        out.emplace_back(text.substr(0, at));
        if (at == std::string_view::npos) return out;
        text.remove_prefix(at + 1);
    }
}

// The first entry of the runtime ending with `suffix`, as a full path.
std::optional<std::string> findInRuntime(const Client& session, const model::CdnFileList& files,
                                         std::string_view suffix) {
    for (const model::CdnFile& f : files)
        if (f.Path.find(session.jreName) != std::string::npos && f.Path.ends_with(suffix))
            return session.homePath(f.Path);
    return std::nullopt;
}

}  // namespace

int64_t MaxJavaMemory() {
    return std::clamp<int64_t>(platform::TotalMemoryMb(), 512, 8192);
}

Result<std::string> Client::getJavaExe(const model::CdnFileList& files) const {
    if (auto exe = findInRuntime(*this, files, platform::kJavaWindowedExe)) return *exe;
    if (auto exe = findInRuntime(*this, files, platform::kJavaConsoleExe)) return *exe;
    return Fail(Errorf("java.exe is not found for jre {}", jreName));
}

Result<std::string> Client::getRedistExe(const model::CdnFileList& files) const {
    if (auto exe = findInRuntime(*this, files, platform::kRedistInstallerExe)) return *exe;
    return Fail("redist exe not found");
}

std::vector<std::string> Client::getJvmArgs(const model::CdnFileList& files) const {
    std::vector<std::string> classpath;
    for (const std::string& pattern : manifest->Classpath)
        for (const model::CdnFile& f : files)
            if (glob::Match(pattern, f.Path)) classpath.push_back(homePath(f.Path));

    std::vector<std::string> args{fmt::format("-Xmx{}m", Options.Memory), "-cp",
                                  joined(classpath, std::string(1, platform::kPathListSeparator))};
    args.insert(args.end(), manifest->JvmArgs.begin(), manifest->JvmArgs.end());
    if (!Options.JavaArgs.empty()) {
        std::vector<std::string> extra = splitAtSpaces(Options.JavaArgs);
        args.insert(args.end(), extra.begin(), extra.end());
    }
    return args;
}

Status Client::Launch(std::optional<LaunchOptions> options) {
    if (!stateCAS(State::Idle, State::Running)) {
        if (State().State == State::Running) return Fail("already running");
        return Fail("client is not ready");
    }
    try {
        Status started = launchSteps(options);
        if (!started) stateSet(State::Idle);
        return started;
    } catch (const std::exception& e) {
        stateSet(State::Idle);
        return Fail(Errorf("launch client panic: {}", e.what()));
    } catch (...) {
        stateSet(State::Idle);
        return Fail("launch client panic: unknown fault");
    }
}

// The state is running on entry; a failure here is set back by Launch.
Status Client::launchSteps(const std::optional<LaunchOptions>& options) {
    auto self = shared_from_this();  // the waiter keeps the session alive
    if (!manifest) return Fail("launch client: the launch manifest is not loaded");

    const std::string workDir = homePath(Name);
    const model::CdnFileList files = this->files.Flatten();

    auto java = getJavaExe(files);
    if (!java) return Fail(Wrapf(java.error(), "launch client panic: {}"));
    std::vector<std::string> command{*java};
    for (std::string& arg : getJvmArgs(files)) command.push_back(std::move(arg));
    command.push_back(manifest->MainClass);
    command.insert(command.end(), manifest->ClientArgs.begin(), manifest->ClientArgs.end());

    std::string shown = "[" + joined(command, " ") + "]";
    if (!Auth.Session.empty()) shown = replaceAll(std::move(shown), Auth.Session, "hidden");
    TLOG("Starting Minecraft {} with args {}", Name, shown);

    auto run = std::make_shared<launchRun>();
    if (options) run->options = *options;
    run->output = std::make_shared<RingBuffer>(kLaunchOutputBytes);
    // The ring keeps the newest bytes however long the chunk, as the report wants.
    auto writer = std::make_shared<util::writerFunc>(
        [stdoutWriter = run->options.Stdout, ring = run->output](std::string_view chunk) -> Status {
            Status result;
            if (stdoutWriter) result = stdoutWriter->Write(chunk).status;
            ring->Write(chunk);
            return result;
        });

    platform::ProcessOptions start;
    start.program = command.front();
    start.args.assign(command.begin() + 1, command.end());
    start.dir = workDir;
    start.output = writer;
    auto process = platform::Process::Start(std::move(start));
    if (!process) return Fail(process.error());
    run->process = *process;

    setCancel([run] {
        run->cancelled = true;
        if (auto killed = run->process->Kill(); !killed)
            TLOG("Minecraft failed to kill process: {}", killed.error());
    });

    std::thread([self, run] { self->waitGame(run); }).detach();
    return {};
}

void Client::waitGame(std::shared_ptr<launchRun> run) {
    std::optional<Error> err;
    if (auto waited = run->process->Wait(); !waited) err = waited.error();
    stateSet(State::Idle);
    if (run->cancelled) err.reset();

    if (err) {
        TLOG("Minecraft process exit error: {}", *err);
        // Linux exit codes stop at 255, so only Windows gets here.
        const auto* exit = err->As<platform::ExitError>();
        if (exit && exit->code == platform::kExitDllNotFound)
            std::call_once(redist, [&] { installRedist(*run); });
    } else {
        TLOG("Minecraft process exit successfully");
    }

    LaunchOptions options = run->currentOptions();
    if (options.OnDone) options.OnDone(run->output->Bytes(), err);
}

void Client::installRedist(launchRun& run) {
    auto installer = getRedistExe(files.Flatten());
    if (!installer) {
        TLOG("VC redist installer not found");
        return;
    }
    stateSet(State::Preparing);
    platform::ProcessOptions start;
    start.program = *installer;
    start.args = {"/q", "/norestart"};
    Status installed = platform::RunProcess(start);
    TLOG("Run {} {}", start.program, joined(start.args, " "));
    stateSet(State::Idle);
    if (!installed) {
        TLOG("VC redist install failed: {}", installed.error());
        return;
    }

    TLOG("VC redist installed, restarting Minecraft");
    if (Status restarted = Launch(run.currentOptions()); !restarted) {
        TLOG("Failed to restart Minecraft: {}", restarted.error());
        return;
    }
    std::lock_guard lock(run.mu);
    run.options = LaunchOptions{};
}

}  // namespace tarnholt::client
