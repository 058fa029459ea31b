#include "app/app.h"

#include <fmt/ranges.h>

#include <thread>

#include "app/analytics.h"
#include "app/client/session.h"
#include "app/network.h"
#include "app/updater/kill_parent.h"
#include "app/updater/updater.h"
#include "build/build_info.h"
#include "hreq/request.h"
#include "logger/logger.h"
#include "platform/host.h"
#include "platform/self_process.h"

namespace tarnholt::app {

App::App(std::string home, bool disable_update, std::vector<std::string> process_args)
    : home(std::move(home)),
      disable_update(disable_update),
      process_args_(std::move(process_args)),
      client_list_(
          std::make_unique<util::LazyLoader<Catalogue>>([this] { return FetchCatalogue(); })),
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
        std::lock_guard lock(background_mu_);
        tasks.swap(background_);
    }
    for (auto& task : tasks) task.join();
}

namespace {

// Cancelled transfers end at once; this only bounds a check of a large file.
constexpr auto kPreparationStopWait = std::chrono::seconds(5);

// Development builds skip the update check; the demo network's offered update
// is tried out by asking for it.
bool DevUpdateCheckRequested() {
    auto value = platform::GetEnv("TARNHOLT_CHECK_UPDATE");
    return value && *value == "1";
}

}  // namespace

void App::StartBackground(std::function<void()> task) {
    std::lock_guard lock(background_mu_);
    background_.emplace_back(std::move(task));
}

void App::Init() {
    TLOG("Starting Tarnholt Launcher version {}, built on {} with args [{}]",
         build::kLauncherVersion, build::kBuildTime, fmt::join(process_args_, " "));
    TLOG("Home dir: {}", home);
    TLOG("OS: {} {}, Max RAM: {} MB", platform::OsNameVersion().first, platform::OsLogVersion(),
         platform::TotalMemoryMb());
    // Before the configuration is read and the shell takes its lock: the
    // launcher that updated itself into this one must be gone by then.
    updater::KillParent();
    updater_ = std::make_unique<updater::Updater>(updater::UpdaterOptions{
        .home = home, .cdn_base = Net().cdn_base, .args = process_args_, .finish = [] {
            logger::Close();
        }});
    LoadConfig();
    // Before any other request of the run, the update check included.
    if (ConfigSnapshot().insecure_https)
        hreq::SharedTransport::Set(hreq::NewTransport({.insecure_skip_verify = true}));
    if (disable_update) return;
    if (!build::IsDevBuild() || DevUpdateCheckRequested()) updater_->ScheduleCheck();
}

Status App::UpdateAndRestart() {
    if (!updater_) return Fail("no file to update");
    return updater_->UpdateAndRestart();
}

void App::OnShellStartup(ShellContext* shell) {
    {
        std::lock_guard lock(mu_);
        shell_ctx_ = shell;
    }
    if (!build::IsDevBuild()) std::thread(ReportStartupAnalytics).detach();
}

void App::OnShellShutdown(ShellContext*) {
    // The process ends soon after: a preparation run is stopped so that its
    // partial files stay resumable, rather than cut off wherever it is.
    auto session = CurrentSession();
    if (session && !session->StopPreparation(kPreparationStopWait))
        TLOG("Preparation of {} still running at exit", session->id);
}

void App::ToForeground() {
    ShellContext* shell = nullptr;
    {
        std::lock_guard lock(mu_);
        shell = shell_ctx_;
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
    return mc_auth_;
}

std::vector<std::string> App::ClientUrls() const {
    std::lock_guard lock(mu_);
    return client_urls_;
}

void App::UpdateConfig(const std::function<void(model::Config&)>& change) {
    std::lock_guard lock(mu_);
    change(config_);
}

}  // namespace tarnholt::app
