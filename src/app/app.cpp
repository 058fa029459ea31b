#include "app/app.h"

#include <fmt/ranges.h>

#include "build/build_info.h"
#include "logger/logger.h"
#include "platform/host.h"

namespace tarnholt::app {

App::App(std::string home, bool disableUpdate, std::vector<std::string> processArgs)
    : Home(std::move(home)), DisableUpdate(disableUpdate), processArgs_(std::move(processArgs)) {}

void App::Init() {
    TLOG("Starting Tarnholt Launcher version {}, built on {} with args [{}]", build::LauncherVersion,
         build::BuildTime, fmt::join(processArgs_, " "));
    TLOG("Home dir: {}", Home);
    auto [osName, osVersion] = platform::OsNameVersion();
    TLOG("OS: {} {}, Max RAM: {} MB", osName, osVersion, platform::TotalMemoryMb());
    LoadConfig();
}

void App::OnShellStartup(shell::Shell* shell) {
    std::lock_guard lock(mu_);
    shellCtx_ = shell;
}

void App::OnShellShutdown(shell::Shell*) {}

void App::ToForeground() {
    shell::Shell* shell = nullptr;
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

void App::UpdateConfig(const std::function<void(model::Config&)>& change) {
    std::lock_guard lock(mu_);
    change(config_);
}

}  // namespace tarnholt::app
