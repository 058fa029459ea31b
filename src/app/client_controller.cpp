// The game session controller: the backend of the Play button. One session
// object at a time, of the client last started.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <future>

#include <fmt/ranges.h>

#include "app/app.h"
#include "app/client/safe_path.h"
#include "app/client/session.h"
#include "app/hide_secrets.h"
#include "app/network.h"
#include "base/path.h"
#include "base/writer_func.h"
#include "build/build_info.h"
#include "json/json.h"
#include "logger/logger.h"
#include "platform/open_folder.h"
#include "report/report.h"

namespace tarnholt::app {
namespace {

constexpr int64_t kMinMemory = 512;
// These defaults also replace a saved size below the minimum. ClientGetOptions shows exactly these
// two values as 0, so a width of 1000 chosen by hand reads as automatic too.
constexpr int64_t kDefaultWidth = 1000;
constexpr int64_t kDefaultHeight = 600;
constexpr int64_t kMinWidth = 300;
constexpr int64_t kMinHeight = 260;

// The catalogue names the folder; one that climbs out of the home folder is
// never looked at or opened.
Result<std::filesystem::path> ClientFolder(const std::string& home, const model::Client& entry) {
    // Checked before the join, since operator/ drops the left side when the right one is an
    // absolute path.
    TARNHOLT_RETURN_IF_ERROR(client::CheckListedPath(entry.client_name));
    return PathFromUtf8(home) / PathFromUtf8(entry.client_name);
}

// The session must not be null. One that holds no cancel function is left as it is.
void CancelSession(const std::shared_ptr<client::Session>& session) {
    if (auto cancel = session->ReadState().cancel) cancel();
}

// The game's output on our standard error, for developers only, with the
// credentials it was given hidden as everywhere else.
std::shared_ptr<Writer> GameOutput(std::vector<std::string> secrets) {
    if (!build::IsDevBuild()) return nullptr;
    // One scrubber serves the whole run and is shared with the writer, so what it keeps from one
    // chunk is there for the next.
    auto scrubber = std::make_shared<StreamScrubber>(std::move(secrets));
    return std::make_shared<util::WriterFunc>([scrubber](std::string_view chunk) -> Status {
        const std::string shown = scrubber->Feed(chunk);
        std::fwrite(shown.data(), 1, shown.size(), stderr);
        return {};
    });
}

}  // namespace

// Hands out a shared owner, so the session stays alive for the caller even if another thread
// replaces session_ meanwhile. Null when there is none.
std::shared_ptr<client::Session> App::CurrentSession() const {
    std::lock_guard lock(session_mu_);
    return session_;
}

// The pointer is copied under mu_ and used after the lock is released, so a shell that calls back
// into the app does not meet mu_ still held. Without a shell the event is dropped.
void App::Emit(const std::string& event, const nlohmann::json& values) {
    ShellContext* shell = nullptr;
    {
        std::lock_guard lock(mu_);
        shell = shell_ctx_;
    }
    if (shell) shell->Emit(event, values);
}

// Repairs a copy of the saved options; config_ itself is not changed, so the stored zeros keep
// their meaning.
model::ClientOptions App::ClientOptions(const model::Client& entry) {
    std::optional<model::ClientOptions> saved;
    {
        std::lock_guard lock(mu_);
        if (auto it = config_.client_options.find(entry.id); it != config_.client_options.end())
            saved = it->second;
    }
    if (!saved) {
        model::ClientOptions options;
        options.memory = entry.recommended_memory;
        options.width = kDefaultWidth;
        options.height = kDefaultHeight;
        return options;
    }
    model::ClientOptions options = *saved;
    // Zero stands for the recommended amount and has to be replaced before the clamp, which would
    // otherwise raise it to kMinMemory.
    if (options.memory == 0) options.memory = entry.recommended_memory;
    // The upper limit is applied last and wins: a saved 256 becomes 512, but with a MaxJavaMemory
    // of 400 it becomes 400.
    options.memory = std::min(std::max(options.memory, kMinMemory), client::MaxJavaMemory());
    // Too small a size goes to the default, not to the minimum: 0 and 299 both become 1000, while
    // 300 stays. Width and height are judged separately.
    if (options.width < kMinWidth) options.width = kDefaultWidth;
    if (options.height < kMinHeight) options.height = kDefaultHeight;
    return options;
}

// Holds the page's "game ended" back until its "game started" went out: the
// page stops polling on the start and resumes on the end, so a game that ends
// at once must not be heard first. The gate opens when this object goes.
class StartAnnouncement {
public:
    StartAnnouncement() : started_(promise_->get_future().share()) {}
    // Runs on every way out of StartClient once the object exists, a failed Launch included, so a
    // waiter on the gate is not left blocked.
    ~StartAnnouncement() { promise_->set_value(); }
    StartAnnouncement(const StartAnnouncement&) = delete;
    StartAnnouncement& operator=(const StartAnnouncement&) = delete;

    std::shared_future<void> Started() const { return started_; }

private:
    // Must stay declared before started_, because members are initialised in this order and
    // started_ is made from the promise.
    std::shared_ptr<std::promise<void>> promise_ = std::make_shared<std::promise<void>>();
    std::shared_future<void> started_;
};

Status App::StartClient(const std::string& id) {
    if (CurrentAccount().token.value.empty() || CurrentMcAuth().session.empty())
        return Fail("unauthorized");
    TARNHOLT_ASSIGN_OR_RETURN(auto entry, FindClient(id));
    TARNHOLT_ASSIGN_OR_RETURN(const std::shared_ptr<client::Session> session, TakeSession(entry));
    // Set on every start, because TakeSession may return the idle session of an earlier run with
    // old options and credentials.
    session->options = ClientOptions(entry);
    session->auth = CurrentMcAuth();
    RememberLastClient(id);

    // Cancelling the preparation is the player's wish, not a failure: the call succeeds, yet
    // nothing is launched and no start is announced.
    if (auto prepared = session->Download(); !prepared) {
        if (prepared.error().Is(ErrorKind::kCancelled)) return {};
        return prepared;
    }
    // Has to outlive AnnounceGameStart: its destructor opens the gate on return, after the start
    // event has been sent.
    StartAnnouncement announcement;
    TARNHOLT_RETURN_IF_ERROR(session->Launch(MakeLaunchOptions(*session, announcement.Started())));
    AnnounceGameStart();
    return {};
}

// Reuses an idle session of the same client, refuses a busy one, and puts a new session in place
// of another client's, whatever state that one is in.
Result<std::shared_ptr<client::Session>> App::TakeSession(const model::Client& entry) {
    std::shared_ptr<client::Session> session, dropped;
    {
        std::lock_guard lock(session_mu_);
        if (session_ && session_->id == entry.id) {
            if (session_->ReadState().state != client::State::kIdle) return Fail("already running");
            session = session_;
        } else {
            dropped = std::move(session_);
        }
        if (!session) {
            session = std::make_shared<client::Session>();
            // Copied only when the session is made. On a reused session StartClient renews just
            // the options and the credentials.
            session->id = entry.id;
            session->home = home;
            session->name = entry.client_name;
            session->host = entry.host;
            session->port = entry.port;
            session->switches.assign(entry.switches.begin(), entry.switches.end());
            session->cdn_base = Net().cdn_base;
            session_ = session;
        }
    }
    // Cancelled after session_mu_ is released, so whatever the cancel function sets off can take
    // that lock.
    if (dropped) CancelSession(dropped);
    return session;
}

void App::RememberLastClient(const std::string& id) {
    // Spares a write of the file when the same client is started again.
    bool changed = false;
    UpdateConfig([&](model::Config& config) {
        if (config.last_client == id) return;
        config.last_client = id;
        changed = true;
    });
    if (changed) SaveConfig();
}

client::LaunchOptions App::MakeLaunchOptions(const client::Session& session,
                                             std::shared_future<void> start_announced) {
    client::LaunchOptions launch;
    // The game may outlive this object; the lifeline tells the waiter so.
    const std::vector<std::string> secrets{session.auth.session, CurrentAccount().token.value};
    // Captures copies rather than the session or this, since the callback may run long after this
    // call has returned.
    launch.on_done = [life = lifeline_, id = session.id, options = session.options,
                      switches = session.switches, secrets,
                      start_announced](std::string output, std::optional<Error> err) {
        // Waits before taking life->mu, so the lifeline is not locked while the start is still
        // being announced.
        start_announced.wait();
        std::lock_guard lock(life->mu);
        if (life->app)
            life->app->OnClientDone(id, options, switches, HideSecrets(std::move(output), secrets),
                                    err);
    };
    launch.output_sink = GameOutput(secrets);
    return launch;
}

void App::AnnounceGameStart() {
    // With this setting the shell quits instead, and no client:start event is sent.
    if (!ConfigSnapshot().close_on_game_start) {
        Emit("client:start", nlohmann::json::array());
        return;
    }
    ShellContext* shell = nullptr;
    {
        std::lock_guard lock(mu_);
        shell = shell_ctx_;
    }
    if (shell) shell->Quit();
}

void App::OnClientDone(const std::string& id, const model::ClientOptions& options,
                       const std::vector<model::ClientSwitch>& switches, const std::string& output,
                       const std::optional<Error>& err) {
    // The page tells the two endings apart by the event's single argument: null for a clean end,
    // an object with the error otherwise.
    if (!err) {
        Emit("client:stop", nlohmann::json::array({nullptr}));
        return;
    }
    report::Scope scope = report::CurrentScope();
    scope.SetTag("client", id);
    scope.SetTag("fullscreen", options.full_screen ? "true" : "false");
    scope.SetExtra("window_size", fmt::format("{}x{}", options.width, options.height));
    scope.SetExtra("memory", std::to_string(options.memory));
    scope.SetExtra("max_memory", std::to_string(client::MaxJavaMemory()));
    if (!options.java_args.empty()) scope.SetExtra("java_args", options.java_args);
    scope.SetExtra("home", home);
    std::vector<std::string> enabled;
    for (const auto& sw : switches)
        if (sw.enabled) enabled.push_back(sw.id);
    // Sorted so that the same set of switches always gives the same text in a report.
    std::sort(enabled.begin(), enabled.end());
    if (!enabled.empty()) scope.SetExtra("switches", fmt::format("{}", fmt::join(enabled, ", ")));
    if (!output.empty()) scope.AddAttachment("client.log", output, "text/plain");

    // Captured only now, when the scope has all its tags, extras and the log attached.
    model::ClientStopError stop{err->Message(), report::CaptureException(*err, scope), output};
    // Through our encoder: the output may hold bytes that are not UTF-8.
    auto encoded = json::Marshal(stop);
    nlohmann::json data = nullptr;
    if (encoded) data = nlohmann::json::parse(*encoded, nullptr, false);
    Emit("client:stop", nlohmann::json::array({data}));
}

// Drops the session only if it is idle and belongs to a client other than `id`; a download or game
// in progress is not disturbed.
void App::ClientCloseIfIdle(const std::string& id) {
    std::shared_ptr<client::Session> dropped;
    {
        std::lock_guard lock(session_mu_);
        if (session_ && session_->id != id && session_->ReadState().state == client::State::kIdle)
            dropped = std::move(session_);
        if (!dropped) return;
    }
    CancelSession(dropped);
}

Status App::ClientRun(const std::string& id) {
    auto started = StartClient(id);
    if (!started) TLOG("Client {} run error: {}", id, started.error());
    return started;
}

// Only requests the end. The session stays in session_, and a StartClient in progress returns by
// itself once its download reports the cancellation.
Status App::ClientRunCancel() {
    auto session = CurrentSession();
    if (!session) return Fail("not running");
    CancelSession(session);
    return {};
}

model::ClientState App::ClientState() {
    auto session = CurrentSession();
    if (!session) return {"", std::string(client::String(client::State::kIdle)), 0, 0};
    // Read once, so the state and both byte counts come from the same snapshot.
    client::StateData data = session->ReadState();
    return {session->id, std::string(client::String(data.state)), data.download_bytes,
            data.downloaded_bytes};
}

Result<model::ClientOptionsDialog> App::ClientGetOptions(const std::string& id) {
    TARNHOLT_ASSIGN_OR_RETURN(auto entry, FindClient(id));
    model::ClientOptionsDialog dialog;
    dialog.config_options = ClientOptions(entry);
    // The dialog shows the defaults as "automatic".
    if (dialog.config_options.width == kDefaultWidth) dialog.config_options.width = 0;
    if (dialog.config_options.height == kDefaultHeight) dialog.config_options.height = 0;
    dialog.max_ram = client::MaxJavaMemory();
    std::error_code ec;
    auto folder = ClientFolder(home, entry);
    // A folder name that fails the check, or a failed lookup, counts as no folder; the dialog
    // still opens.
    dialog.has_client_path = folder && std::filesystem::exists(*folder, ec);
    return dialog;
}

void App::ClientSetOptions(const std::string& id, const model::ClientOptions& options) {
    auto entry = FindClient(id);
    if (!entry) return;
    model::ClientOptions stored = options;
    // Stored as 0 so the choice follows the catalogue: 2048 saved while 2048 is recommended gives
    // 4096 once the recommendation becomes 4096.
    if (stored.memory == entry->recommended_memory) stored.memory = 0;
    UpdateConfig([&](model::Config& config) { config.client_options[id] = stored; });
    SaveConfig();
    ClientCloseIfIdle(id);
}

Status App::ClientOpenDir(const std::string& id) {
    TARNHOLT_ASSIGN_OR_RETURN(auto entry, FindClient(id));
    TARNHOLT_ASSIGN_OR_RETURN(auto folder, ClientFolder(home, entry));
    std::error_code ec;
    bool exists = std::filesystem::exists(folder, ec);
    if (ec) return Fail(Errorf("stat {}: {}", PathToUtf8(folder), ec.message()));
    // A folder that does not exist yet is no error; there is simply nothing to open.
    if (!exists) return {};
    return platform::OpenFolder(PathToUtf8(folder));
}

}  // namespace tarnholt::app
