// The application object: the one holder of a launcher run's state. Methods
// live in the file of the concern they serve (configuration, sign-in, session
// authorisation, sign-out, catalogue, ...).
#pragma once

#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/shell_context.h"
#include "base/lazy_loader.h"
#include "model/auth.h"
#include "model/catalogue.h"
#include "model/client_state.h"
#include "model/config.h"
#include "model/http_exchange.h"
#include "model/sign_in.h"

namespace tarnholt::client {
class Session;
struct LaunchOptions;
}  // namespace tarnholt::client

namespace tarnholt::updater {
class Updater;
}

namespace tarnholt::app {

using Catalogue = std::vector<model::Client>;

class App {
public:
    // `process_args` are the arguments after the program's path.
    App(std::string home, bool disable_update, std::vector<std::string> process_args);
    // Waits for the object's own background tasks (the catalogue prefetch).
    ~App();

    // Start-up lines, configuration, transport choice; cannot fail.
    void Init();

    // Shell hooks.
    void OnShellStartup(ShellContext* shell);
    void OnShellShutdown(ShellContext* shell);
    void ToForeground();

    // Configuration store.
    void LoadConfig();
    void SaveConfig();
    model::AppSettings AppGetSettings();
    void AppSetSettings(const model::AppSettings& settings);

    // Sign-in and two-step code.
    model::ResultAuth Login(const std::string& login, const std::string& password, bool remember);
    model::ResultAuth LoginMfa(const std::string& code);
    model::LoginPageData LoginPageData();

    // Session authorisation and the start-up answer.
    model::ResultAuth Auth(const std::string& username);
    model::AppLoadResult AppLoad();

    // Sign-out and forgetting.
    void Logout();
    void ForgetAccount(const std::string& username);

    // Catalogue.
    Result<model::ClientListResponse> LoadClientList();
    Result<model::Client> FindClient(const std::string& id);

    // The game session (the Play button): StartClient takes the session,
    // prepares the files, launches and announces the start.
    Status StartClient(const std::string& id);
    Result<std::shared_ptr<client::Session>> TakeSession(const model::Client& entry);
    void RememberLastClient(const std::string& id);
    client::LaunchOptions MakeLaunchOptions(const client::Session& session,
                                            std::shared_future<void> start_announced);
    void AnnounceGameStart();
    model::ClientOptions ClientOptions(const model::Client& entry);
    void ClientCloseIfIdle(const std::string& id);
    Status ClientRun(const std::string& id);
    Status ClientRunCancel();
    model::ClientState ClientState();
    Result<model::ClientOptionsDialog> ClientGetOptions(const std::string& id);
    void ClientSetOptions(const std::string& id, const model::ClientOptions& options);
    Status ClientOpenDir(const std::string& id);

    // The launcher's own update, offered by AppLoad.
    Status UpdateAndRestart();

    // A generic exchange on the interface's behalf.
    Result<model::HttpResponse> HttpReq(const model::HttpRequest& request);

    const std::string home;
    const bool disable_update;

    // A copy of the configuration as it is in memory now.
    model::Config ConfigSnapshot() const;
    // Changes the configuration in memory under the object's lock; saving is
    // the caller's next step.
    void UpdateConfig(const std::function<void(model::Config&)>& change);
    // Copies of the signed-in state.
    model::Account CurrentAccount() const;
    model::McAuth CurrentMcAuth() const;
    std::vector<std::string> ClientUrls() const;

private:
    std::string ConfigPath() const;

    model::ResultAuth DoLogin(const std::string& login, const std::string& password, bool remember);
    model::ResultAuth DoLoginMfa(const std::string& code);
    model::ResultAuth LauncherAuth();
    void LogoutRequest(const model::Account& account);
    void ForgetAccount(const model::Account& account);
    void LogoutAndForget();
    Result<Catalogue> FetchCatalogue();
    bool UpdateDue();
    void StartBackground(std::function<void()> task);
    std::shared_ptr<client::Session> CurrentSession() const;
    // `values`: the event's data values, a JSON array.
    void Emit(const std::string& event, const nlohmann::json& values);
    void OnClientDone(const std::string& id, const model::ClientOptions& options,
                      const std::vector<model::ClientSwitch>& switches, const std::string& output,
                      const std::optional<Error>& err);

    const std::vector<std::string> process_args_;

    // Bridge calls and background tasks reach the fields below concurrently:
    // `mu_` guards them for short moments. `save_mu_` keeps whole saves
    // (encode and write) in order; take it before `mu_`. `sign_in_mu_`
    // serialises the sign-in family (sign-in, two-step code, authorisation,
    // sign-out, forgetting) across their network calls.
    mutable std::mutex mu_;
    std::mutex save_mu_;
    std::mutex sign_in_mu_;

    // Made by Init before the shell runs; read-only afterwards.
    std::unique_ptr<updater::Updater> updater_;

    ShellContext* shell_ctx_ = nullptr;
    model::Config config_;
    bool logout_on_exit_ = false;
    model::Account account_;
    model::McAuth mc_auth_;
    std::vector<std::string> client_urls_;
    // Made with the object, so no call can reach the catalogue before it exists.
    std::unique_ptr<util::LazyLoader<Catalogue>> client_list_;

    // The current game session; bridge calls read and replace it concurrently.
    mutable std::mutex session_mu_;
    std::shared_ptr<client::Session> session_;

    // Outlives the object for game waiters that end after it; `app` turns
    // null when the object goes.
    struct Lifeline {
        std::mutex mu;
        App* app = nullptr;
    };
    std::shared_ptr<Lifeline> lifeline_;

    std::mutex background_mu_;
    std::vector<std::thread> background_;
};

}  // namespace tarnholt::app
