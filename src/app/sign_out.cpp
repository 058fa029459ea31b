// Ending a token's session, forgetting saved accounts, signing out.
#include <chrono>
#include <system_error>
#include <thread>

#include "app/app.h"
#include "app/cpapi.h"
#include "app/network.h"
#include "hreq/request.h"
#include "logger/logger.h"

namespace tarnholt::app {

void App::logoutRequest(const model::Account& account) {
    if (account.Token.value.empty()) return;
    TLOG("Logging out from {}", account.Username);
    // Nobody waits for the answer; the task keeps its own copy of the account.
    // Whatever goes wrong on the way is only logged: signing out goes on.
    auto send = [account] {
        try {
            auto req = hreq::Request::ReqTimeout(std::chrono::seconds(20));
            req.SetMethod("POST").SetUrl(Net().AccountApiBase + "/api/logout");
            req.SetHeader("Authorization", "Bearer " + account.Token.value);
            if (auto sent = DoCpApi(req); !sent) TLOG("logout error: {}", sent.error());
            req.Release();
        } catch (const std::exception& e) {
            TLOG("logout error: {}", e.what());
        }
    };
    try {
        std::thread(send).detach();
    } catch (const std::system_error& e) {
        TLOG("logout error: {}", e.what());
    }
}

void App::forgetAccount(const model::Account& account) {
    std::lock_guard lock(mu_);
    // By its token too: the session service may have renamed the saved entry
    // since this account signed in, and the token must not stay behind.
    erase_if(config_.Accounts, [&](const model::Account& saved) {
        return saved.Username == account.Username ||
               (!account.Token.value.empty() && saved.Token.value == account.Token.value);
    });
}

void App::logoutAndForget() {
    model::Account current = CurrentAccount();
    forgetAccount(current);
    logoutRequest(current);
    std::lock_guard lock(mu_);
    account_ = {};
    mcAuth_ = {};
    clientUrls_.clear();
}

void App::Logout() {
    std::lock_guard serial(signInMu_);
    logoutAndForget();
    SaveConfig();
}

void App::ForgetAccount(const std::string& username) {
    std::lock_guard serial(signInMu_);
    std::optional<model::Account> found;
    {
        std::lock_guard lock(mu_);
        for (const auto& saved : config_.Accounts)
            if (saved.Username == username) {
                found = saved;
                break;
            }
    }
    if (!found) return;
    forgetAccount(*found);
    logoutRequest(*found);
    SaveConfig();
}

}  // namespace tarnholt::app
