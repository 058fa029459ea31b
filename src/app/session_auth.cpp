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

// Makes the named account current, then authorises it with the session server. sign_in_mu_ is held
// throughout, so a sign-in or sign-out cannot change the account halfway; mu_ is held only for the
// lookup, because LauncherAuth takes it again and waits on the network.
model::ResultAuth App::Auth(const std::string& username) {
    std::lock_guard serial(sign_in_mu_);
    {
        std::lock_guard lock(mu_);
        // The current account is tried first because one signed in without being remembered is not
        // in the saved list.
        if (account_.username != username) {
            for (const auto& saved : config_.accounts)
                if (saved.username == username) {
                    account_ = saved;
                    break;
                }
        }
        if (account_.username != username)
            return {username, "invalid_token", fmt::format("Account {} not found", username)};
    }
    return LauncherAuth();
}

model::ResultAuth App::LauncherAuth() {
    // A copy, so the request below runs without mu_ and the answer can be matched to the token
    // that was sent.
    model::Account current = CurrentAccount();
    if (current.token.value.empty()) {
        // With no token there is no session to end, so this only drops the saved entry and clears
        // the current state.
        if (!current.username.empty()) LogoutAndForget();
        return {"", "invalid_token", ""};
    }

    auto req = hreq::Request::ReqTimeout(std::chrono::seconds(20));
    req.SetMethod("POST").SetUrl(Net().session_server_base + "/launcher/auth");
    req.SetHeader("Authorization", "Bearer " + current.token.value);
    if (auto guid = GetGuid(); guid)
        req.SetBodyJson(model::LauncherAuthRequest{*guid});
    else
        TLOG("GetGuid error: {}", guid.error());

    // The status code is not examined: a JSON answer is taken by its state.
    model::LauncherAuthResponse response;
    auto sent = req.DoJson(response);
    req.Release();
    // A failed exchange says nothing about the token, so the account is kept and the caller can
    // try again with the same name.
    if (!sent) {
        TLOG("launcher/auth request failed: {}", sent.error());
        return {current.username, "server_error", sent.error().Message()};
    }

    if (response.state == "success") {
        {
            std::lock_guard lock(mu_);
            // Matched by token, not by name, because the server may answer with a different
            // username. If "ann" comes back as "anna", the saved entry and last_account both
            // become "anna", and AppLoad can still pair them at the next start.
            for (auto& saved : config_.accounts)
                if (saved.token.value == current.token.value) {
                    saved.used = platform::LocalNow();
                    saved.username = response.username;
                    break;
                }
            config_.last_account = response.username;
            client_urls_ = response.client_list_url;
            mc_auth_ = {response.session, response.username, response.uuid};
        }
        // Usually loaded before the interface asks; the holder makes a
        // concurrent request wait for this same load.
        StartBackground([this] { (void)client_list_->Value(); });
        // Called once the block above has released mu_.
        SaveConfig();
        return {response.username, "success", ""};
    }
    if (response.state == "account_deleted") {
        LogoutAndForget();
        return {"", "invalid_token", ""};
    }
    if (response.state == "invalid_token") {
        LogoutAndForget();
        return {"", "invalid_token", response.message};
    }
    // Any other state goes to the caller unchanged, with the account and its token kept.
    return {current.username, response.state, response.message};
}

// Decides what the interface does at start: offer an update, sign in a saved account, or show the
// sign-in screen when the name is empty. UpdateDue may block, so it runs before mu_ is taken.
model::AppLoadResult App::AppLoad() {
    if (UpdateDue()) return {true, ""};

    std::lock_guard lock(mu_);
    const auto& accounts = config_.accounts;
    // Points into config_.accounts, so it is valid only while mu_ is held; the returned result
    // takes a copy of the name.
    const model::Account* candidate = nullptr;
    if (accounts.size() == 1) {
        candidate = &accounts[0];
    } else if (!config_.last_account.empty()) {
        for (const auto& saved : accounts)
            if (saved.username == config_.last_account) {
                candidate = &saved;
                break;
            }
    }
    // A sole saved account is used even with auto_login off. With two saved, the one named by
    // last_account is used only if auto_login is on.
    if (candidate && !candidate->token.value.empty() &&
        (config_.auto_login || accounts.size() == 1))
        return {false, candidate->username};
    return {false, ""};
}

}  // namespace tarnholt::app

namespace tarnholt::app {

// Blocks until the start-up check has ended; a failed check offers no update
// this time.
bool App::UpdateDue() {
    if (!updater_) return false;
    auto available = updater_->GetCachedResult();
    return available && *available;
}

}  // namespace tarnholt::app
