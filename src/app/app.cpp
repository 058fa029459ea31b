#include "app/app.h"

#include <fmt/ranges.h>

#include <thread>

#include "app/analytics.h"
#include "app/client/client.h"
#include "app/network.h"
#include "app/updater/kill_parent.h"
#include "app/updater/updater.h"
#include "build/build_info.h"
#include "hreq/request.h"
#include "logger/logger.h"
#include "platform/host.h"
#include "platform/self_process.h"

namespace tarnholt::app {

App::App(std::string home, bool disableUpdate, std::vector<std::string> processArgs)
    : Home(std::move(home)),
      DisableUpdate(disableUpdate),
      processArgs_(std::move(processArgs)),
      clientList_(
          std::make_unique<util::LazyLoader<Catalogue>>([this] { return loadClientList(); })),
      lifeline_(std::make_shared<Lifeline>()) {
    lifeline_->app = this;
}

App::~App() {
    {
        std::lock_guard lock(lifeline_->mu);
        lifeline_->app = nullptr;
    }
    updater_.reset();
    std::vector<std::thread> tasks;
    {
        std::lock_guard lock(backgroundMu_);
        tasks.swap(background_);
    }
    for (auto& task : tasks) task.join();
}

namespace {

// Cancelled transfers end at once; this only bounds a check of a large file.
constexpr auto kPreparationStopWait = std::chrono::seconds(5);

// Development builds skip the update check; the demo network's offered update
// is tried out by asking for it.
bool devUpdateCheckRequested() {
    auto value = platform::GetEnv("TARNHOLT_CHECK_UPDATE");
    return value && *value == "1";
}

}  // namespace

void App::startBackground(std::function<void()> task) {
    std::lock_guard lock(backgroundMu_);
    background_.emplace_back(std::move(task));
}

void App::Init() {
    TLOG("Starting Tarnholt Launcher version {}, built on {} with args [{}]",
         build::LauncherVersion, build::BuildTime, fmt::join(processArgs_, " "));
    TLOG("Home dir: {}", Home);
    TLOG("OS: {} {}, Max RAM: {} MB", platform::OsNameVersion().first, platform::OsLogVersion(),
         platform::TotalMemoryMb());
    // Before the configuration is read and the shell takes its lock: the
    // launcher that updated itself into this one must be gone by then.
    updater::KillParent();
    updater_ = std::make_unique<updater::Updater>(updater::UpdaterOptions{
        .home = Home, .cdnBase = Net().CdnBase, .args = processArgs_, .finish = [] {
            logger::Close();
        }});
    LoadConfig();
    // Before any other request of the run, the update check included.
    if (ConfigSnapshot().InsecureHttps)
        hreq::SharedClient::SetTransport(hreq::NewTransport({.insecureSkipVerify = true}));
    if (DisableUpdate) return;
    if (!build::IsDevBuild() || devUpdateCheckRequested()) updater_->ScheduleCheck();
}

Status App::UpdateAndRestart() {
    if (!updater_) return Fail("no file to update");
    return updater_->UpdateAndRestart();
}

void App::OnShellStartup(ShellContext* shell) {
    {
        std::lock_guard lock(mu_);
        shellCtx_ = shell;
    }
    if (!build::IsDevBuild()) std::thread(reportStartupAnalytics).detach();
}

void App::OnShellShutdown(ShellContext*) {
    // The process ends soon after: a preparation run is stopped so that its
    // partial files stay resumable, rather than cut off wherever it is.
    auto session = currentClient();
    if (session && !session->StopPreparation(kPreparationStopWait))
        TLOG("Preparation of {} still running at exit", session->Id);
}

void App::ToForeground() {
    ShellContext* shell = nullptr;
    {
        std::lock_guard lock(mu_);
        shell = shellCtx_;
    }
    if (shell) shell->ToForeground();
}

model::Config App::ConfigSnapshot() const {
    std::lock_guard lock(mu_);
    return config_;
}

model::Account App::CurrentAccount() const {
    std::lock_guard lock(mu_);
    return account_;
}

model::McAuth App::CurrentMcAuth() const {
    std::lock_guard lock(mu_);
    return mcAuth_;
}

std::vector<std::string> App::ClientUrls() const {
    std::lock_guard lock(mu_);
    return clientUrls_;
}

void App::UpdateConfig(const std::function<void(model::Config&)>& change) {
    std::lock_guard lock(mu_);
    change(config_);
}

}  // namespace tarnholt::app
