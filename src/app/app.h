// The application object: the one holder of a launcher run's state. Methods
// live in the file of the concern they serve (configuration, settings, ...).
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "model/auth.h"
#include "model/config.h"
#include "shell/shell.h"

namespace tarnholt::app {

class App {
public:
    // `processArgs` are the arguments after the program's path.
    App(std::string home, bool disableUpdate, std::vector<std::string> processArgs);

    // Start-up lines, configuration; cannot fail.
    void Init();

    // Shell hooks.
    void OnShellStartup(shell::Shell* shell);
    void OnShellShutdown(shell::Shell* shell);
    void ToForeground();

    // Configuration store.
    void LoadConfig();
    void SaveConfig();

    // Bridge methods.
    model::AppSettings AppGetSettings();
    void AppSetSettings(const model::AppSettings& settings);

    const std::string Home;
    const bool DisableUpdate;

    // A copy of the configuration as it is in memory now.
    model::Config ConfigSnapshot() const;
    // Changes the configuration in memory under the object's lock; saving is
    // the caller's next step.
    void UpdateConfig(const std::function<void(model::Config&)>& change);

private:
    std::string configPath() const;

    const std::vector<std::string> processArgs_;

    // Bridge calls and background tasks reach these fields concurrently: `mu_`
    // guards them. `saveMu_` keeps whole saves (encode and write) in order, so
    // the file always ends with the newest configuration; take it before `mu_`.
    mutable std::mutex mu_;
    std::mutex saveMu_;

    shell::Shell* shellCtx_ = nullptr;
    model::Config config_;
    bool logoutOnExit_ = false;
    model::Account account_;
    model::McAuth mcAuth_;
    std::vector<std::string> clientUrls_;
};

}  // namespace tarnholt::app
