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

void App::LogoutRequest(const model::Account& account) {
    if (account.token.value.empty()) return;
    TLOG("Logging out from {}", account.username);
    // Nobody waits for the answer; the task keeps its own copy of the account.
    // Whatever goes wrong on the way is only logged: signing out goes on.
    auto send = [account] {
        try {
            auto req = hreq::Request::ReqTimeout(std::chrono::seconds(20));
            req.SetMethod("POST").SetUrl(Net().account_api_base + "/api/logout");
            req.SetHeader("Authorization", "Bearer " + account.token.value);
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

void App::ForgetAccount(const model::Account& account) {
    std::lock_guard lock(mu_);
    // By its token too: the session service may have renamed the saved entry
    // since this account signed in, and the token must not stay behind.
    EraseIf(config_.accounts, [&](const model::Account& saved) {
        return saved.username == account.username ||
               (!account.token.value.empty() && saved.token.value == account.token.value);
    });
}

void App::LogoutAndForget() {
    model::Account current = CurrentAccount();
    ForgetAccount(current);
    LogoutRequest(current);
    std::lock_guard lock(mu_);
    account_ = {};
    mc_auth_ = {};
    client_urls_.clear();
}

void App::Logout() {
    std::lock_guard serial(sign_in_mu_);
    LogoutAndForget();
    SaveConfig();
}

void App::ForgetAccount(const std::string& username) {
    std::lock_guard serial(sign_in_mu_);
    std::optional<model::Account> found;
    {
        std::lock_guard lock(mu_);
        for (const auto& saved : config_.accounts)
            if (saved.username == username) {
                found = saved;
                break;
            }
    }
    if (!found) return;
    ForgetAccount(*found);
    LogoutRequest(*found);
    SaveConfig();
}

}  // namespace tarnholt::app
