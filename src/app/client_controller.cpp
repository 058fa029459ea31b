// The game session controller: the backend of the Play button. One session
// object at a time, of the client last started.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <future>

#include <fmt/ranges.h>

#include "app/app.h"
#include "app/client/client.h"
#include "app/client/safe_path.h"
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
constexpr int64_t kDefaultWidth = 1000;
constexpr int64_t kDefaultHeight = 600;
constexpr int64_t kMinWidth = 300;
constexpr int64_t kMinHeight = 260;

// The catalogue names the folder; one that climbs out of the home folder is
// never looked at or opened.
Result<std::filesystem::path> clientFolder(const std::string& home, const model::Client& entry) {
    if (auto safe = client::checkListedPath(entry.ClientName); !safe) return Fail(safe.error());
    return PathFromUtf8(home) / PathFromUtf8(entry.ClientName);
}

void cancelSession(const std::shared_ptr<client::Client>& session) {
    if (auto cancel = session->State().Cancel) cancel();
}

// The game's output on our standard error, for developers only, with the
// credentials it was given hidden as everywhere else.
std::shared_ptr<Writer> gameOutput(std::vector<std::string> secrets) {
    if (!build::IsDevBuild()) return nullptr;
    auto scrubber = std::make_shared<StreamScrubber>(std::move(secrets));
    return std::make_shared<util::writerFunc>([scrubber](std::string_view chunk) -> Status {
        const std::string shown = scrubber->Feed(chunk);
        std::fwrite(shown.data(), 1, shown.size(), stderr);
        return {};
    });
}

}  // namespace

std::shared_ptr<client::Client> App::currentClient() const {
    std::lock_guard lock(clientMu_);
    return client_;
}

void App::emit(const std::string& event, const nlohmann::json& values) {
    ShellContext* shell = nullptr;
    {
        std::lock_guard lock(mu_);
        shell = shellCtx_;
    }
    if (shell) shell->Emit(event, values);
}

model::ClientOptions App::clientOptions(const model::Client& entry) {
    std::optional<model::ClientOptions> saved;
    {
        std::lock_guard lock(mu_);
        if (auto it = config_.ClientOptions.find(entry.Id); it != config_.ClientOptions.end())
            saved = it->second;
    }
    if (!saved) {
        model::ClientOptions options;
        options.Memory = entry.RecommendedMemory;
        options.Width = kDefaultWidth;
        options.Height = kDefaultHeight;
        return options;
    }
    model::ClientOptions options = *saved;
    if (options.Memory == 0) options.Memory = entry.RecommendedMemory;
    options.Memory = std::min(std::max(options.Memory, kMinMemory), client::MaxJavaMemory());
    if (options.Width < kMinWidth) options.Width = kDefaultWidth;
    if (options.Height < kMinHeight) options.Height = kDefaultHeight;
    return options;
}

// Holds the page's "game ended" back until its "game started" went out: the
// page stops polling on the start and resumes on the end, so a game that ends
// at once must not be heard first. The gate opens when this object goes.
class StartAnnouncement {
public:
    StartAnnouncement() : started_(promise_->get_future().share()) {}
    ~StartAnnouncement() { promise_->set_value(); }
    StartAnnouncement(const StartAnnouncement&) = delete;
    StartAnnouncement& operator=(const StartAnnouncement&) = delete;

    std::shared_future<void> Started() const { return started_; }

private:
    std::shared_ptr<std::promise<void>> promise_ = std::make_shared<std::promise<void>>();
    std::shared_future<void> started_;
};

Status App::startClient(const std::string& id) {
    if (CurrentAccount().Token.value.empty() || CurrentMcAuth().Session.empty())
        return Fail("unauthorized");
    auto entry = findClient(id);
    if (!entry) return Fail(entry.error());
    auto session = takeSession(*entry);
    if (!session) return Fail(session.error());
    (*session)->Options = clientOptions(*entry);
    (*session)->Auth = CurrentMcAuth();
    rememberLastClient(id);

    if (auto prepared = (*session)->Download(); !prepared) {
        if (prepared.error().Is(ErrorKind::Cancelled)) return {};
        return prepared;
    }
    StartAnnouncement announcement;
    auto launched = (*session)->Launch(launchOptions(**session, announcement.Started()));
    if (!launched) return launched;
    announceGameStart();
    return {};
}

Result<std::shared_ptr<client::Client>> App::takeSession(const model::Client& entry) {
    std::shared_ptr<client::Client> session, dropped;
    {
        std::lock_guard lock(clientMu_);
        if (client_ && client_->Id == entry.Id) {
            if (client_->State().State != client::State::Idle) return Fail("already running");
            session = client_;
        } else {
            dropped = std::move(client_);
        }
        if (!session) {
            session = std::make_shared<client::Client>();
            session->Id = entry.Id;
            session->Home = Home;
            session->Name = entry.ClientName;
            session->Host = entry.Host;
            session->Port = entry.Port;
            session->Switches.assign(entry.Switches.begin(), entry.Switches.end());
            session->CdnBase = Net().CdnBase;
            client_ = session;
        }
    }
    if (dropped) cancelSession(dropped);
    return session;
}

void App::rememberLastClient(const std::string& id) {
    bool changed = false;
    UpdateConfig([&](model::Config& config) {
        if (config.LastClient == id) return;
        config.LastClient = id;
        changed = true;
    });
    if (changed) SaveConfig();
}

client::LaunchOptions App::launchOptions(const client::Client& session,
                                         std::shared_future<void> startAnnounced) {
    client::LaunchOptions launch;
    // The game may outlive this object; the lifeline tells the waiter so.
    const std::vector<std::string> secrets{session.Auth.Session, CurrentAccount().Token.value};
    launch.OnDone = [life = lifeline_, id = session.Id, options = session.Options,
                     switches = session.Switches, secrets,
                     startAnnounced](std::string output, std::optional<Error> err) {
        startAnnounced.wait();
        std::lock_guard lock(life->mu);
        if (life->app)
            life->app->onClientDone(id, options, switches, hideSecrets(std::move(output), secrets),
                                    err);
    };
    launch.Stdout = gameOutput(secrets);
    return launch;
}

void App::announceGameStart() {
    if (!ConfigSnapshot().CloseOnGameStart) {
        emit("client:start", nlohmann::json::array());
        return;
    }
    ShellContext* shell = nullptr;
    {
        std::lock_guard lock(mu_);
        shell = shellCtx_;
    }
    if (shell) shell->Quit();
}

void App::onClientDone(const std::string& id, const model::ClientOptions& options,
                       const std::vector<model::ClientSwitch>& switches, const std::string& output,
                       const std::optional<Error>& err) {
    if (!err) {
        emit("client:stop", nlohmann::json::array({nullptr}));
        return;
    }
    report::Scope scope = report::CurrentScope();
    scope.SetTag("client", id);
    scope.SetTag("fullscreen", options.FullScreen ? "true" : "false");
    scope.SetExtra("window_size", fmt::format("{}x{}", options.Width, options.Height));
    scope.SetExtra("memory", std::to_string(options.Memory));
    scope.SetExtra("max_memory", std::to_string(client::MaxJavaMemory()));
    if (!options.JavaArgs.empty()) scope.SetExtra("java_args", options.JavaArgs);
    scope.SetExtra("home", Home);
    std::vector<std::string> enabled;
    for (const auto& sw : switches)
        if (sw.Enabled) enabled.push_back(sw.Id);
    std::sort(enabled.begin(), enabled.end());
    if (!enabled.empty()) scope.SetExtra("switches", fmt::format("{}", fmt::join(enabled, ", ")));
    if (!output.empty()) scope.AddAttachment("client.log", output, "text/plain");

    model::ClientStopError stop{err->message(), report::CaptureException(*err, scope), output};
    // Through our encoder: the output may hold bytes that are not UTF-8.
    auto encoded = json::Marshal(stop);
    nlohmann::json data = nullptr;
    if (encoded) data = nlohmann::json::parse(*encoded, nullptr, false);
    emit("client:stop", nlohmann::json::array({data}));
}

Status App::clientCloseIfIdle(const std::string& id) {
    std::shared_ptr<client::Client> dropped;
    {
        std::lock_guard lock(clientMu_);
        if (client_ && client_->Id != id && client_->State().State == client::State::Idle)
            dropped = std::move(client_);
        if (!dropped) return {};
    }
    cancelSession(dropped);
    return {};
}

Status App::ClientRun(const std::string& id) {
    auto started = startClient(id);
    if (!started) TLOG("Client {} run error: {}", id, started.error());
    return started;
}

Status App::ClientRunCancel() {
    auto session = currentClient();
    if (!session) return Fail("not running");
    cancelSession(session);
    return {};
}

model::ClientState App::ClientState() {
    auto session = currentClient();
    if (!session) return {"", std::string(client::String(client::State::Idle)), 0, 0};
    client::StateData data = session->State();
    return {session->Id, std::string(client::String(data.State)), data.DownloadBytes,
            data.DownloadedBytes};
}

Result<model::ClientOptionsDialog> App::ClientGetOptions(const std::string& id) {
    auto entry = findClient(id);
    if (!entry) return Fail(entry.error());
    model::ClientOptionsDialog dialog;
    dialog.ConfigOptions = clientOptions(*entry);
    // The dialog shows the defaults as "automatic".
    if (dialog.ConfigOptions.Width == kDefaultWidth) dialog.ConfigOptions.Width = 0;
    if (dialog.ConfigOptions.Height == kDefaultHeight) dialog.ConfigOptions.Height = 0;
    dialog.MaxRam = client::MaxJavaMemory();
    std::error_code ec;
    auto folder = clientFolder(Home, *entry);
    dialog.HasClientPath = folder && std::filesystem::exists(*folder, ec);
    return dialog;
}

void App::ClientSetOptions(const std::string& id, const model::ClientOptions& options) {
    auto entry = findClient(id);
    if (!entry) return;
    model::ClientOptions stored = options;
    if (stored.Memory == entry->RecommendedMemory) stored.Memory = 0;
    UpdateConfig([&](model::Config& config) { config.ClientOptions[id] = stored; });
    SaveConfig();
    clientCloseIfIdle(id);
}

Status App::ClientOpenDir(const std::string& id) {
    auto entry = findClient(id);
    if (!entry) return Fail(entry.error());
    auto folder = clientFolder(Home, *entry);
    if (!folder) return Fail(folder.error());
    std::error_code ec;
    bool exists = std::filesystem::exists(*folder, ec);
    if (ec) return Fail(Errorf("stat {}: {}", PathToUtf8(*folder), ec.message()));
    if (!exists) return {};
    return platform::OpenFolder(PathToUtf8(*folder));
}

}  // namespace tarnholt::app
