// The launcher session authorisation and the start-up answer.
#include <chrono>

#include "app/app.h"
#include "app/machine_id.h"
#include "app/network.h"
#include "app/updater/updater.h"
#include "hreq/request.h"
#include "logger/logger.h"
#include "platform/local_time.h"

namespace tarnholt::app {

model::ResultAuth App::Auth(const std::string& username) {
    std::lock_guard serial(signInMu_);
    {
        std::lock_guard lock(mu_);
        if (account_.Username != username) {
            for (const auto& saved : config_.Accounts)
                if (saved.Username == username) {
                    account_ = saved;
                    break;
                }
        }
        if (account_.Username != username)
            return {username, "invalid_token", fmt::format("Account {} not found", username)};
    }
    return launcherAuth();
}

model::ResultAuth App::launcherAuth() {
    model::Account current = CurrentAccount();
    if (current.Token.value.empty()) {
        if (!current.Username.empty()) logoutAndForget();
        return {"", "invalid_token", ""};
    }

    auto req = hreq::Request::ReqTimeout(std::chrono::seconds(20));
    req.SetMethod("POST").SetUrl(Net().SessionServerBase + "/launcher/auth");
    req.SetHeader("Authorization", "Bearer " + current.Token.value);
    if (auto guid = GetGuid(); guid)
        req.SetBodyJson(model::LauncherAuthRequest{*guid});
    else
        TLOG("GetGuid error: {}", guid.error());

    // The status code is not examined: a JSON answer is taken by its state.
    model::LauncherAuthResponse response;
    auto sent = req.DoJson(response);
    req.Release();
    if (!sent) {
        TLOG("launcher/auth request failed: {}", sent.error());
        return {current.Username, "server_error", sent.error().message()};
    }

    if (response.State == "success") {
        {
            std::lock_guard lock(mu_);
            for (auto& saved : config_.Accounts)
                if (saved.Token.value == current.Token.value) {
                    saved.Used = platform::LocalNow();
                    saved.Username = response.Username;
                    break;
                }
            config_.LastAccount = response.Username;
            clientUrls_ = response.ClientListUrl;
            mcAuth_ = {response.Session, response.Username, response.Uuid};
        }
        // Usually loaded before the interface asks; the holder makes a
        // concurrent request wait for this same load.
        startBackground([this] { (void)clientList_->Value(); });
        SaveConfig();
        return {response.Username, "success", ""};
    }
    if (response.State == "account_deleted") {
        logoutAndForget();
        return {"", "invalid_token", ""};
    }
    if (response.State == "invalid_token") {
        logoutAndForget();
        return {"", "invalid_token", response.Message};
    }
    return {current.Username, response.State, response.Message};
}

model::AppLoadResult App::AppLoad() {
    if (updateDue()) return {true, ""};

    std::lock_guard lock(mu_);
    const auto& accounts = config_.Accounts;
    const model::Account* candidate = nullptr;
    if (accounts.size() == 1) {
        candidate = &accounts[0];
    } else if (!config_.LastAccount.empty()) {
        for (const auto& saved : accounts)
            if (saved.Username == config_.LastAccount) {
                candidate = &saved;
                break;
            }
    }
    if (candidate && !candidate->Token.value.empty() && (config_.AutoLogin || accounts.size() == 1))
        return {false, candidate->Username};
    return {false, ""};
}

}  // namespace tarnholt::app

namespace tarnholt::app {

// Blocks until the start-up check has ended; a failed check offers no update
// this time.
bool App::updateDue() {
    if (!updater_) return false;
    auto [available, err] = updater_->GetCachedResult();
    return available && !err;
}

}  // namespace tarnholt::app
