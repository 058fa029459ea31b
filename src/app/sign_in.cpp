// Password sign-in, the two-step code, and the sign-in screen's data.
#include <chrono>

#include "app/app.h"
#include "app/cpapi.h"
#include "app/network.h"
#include "hreq/request.h"
#include "logger/logger.h"
#include "platform/local_time.h"

namespace tarnholt::app {
namespace {

constexpr auto kRequestTimeout = std::chrono::seconds(20);

model::ResultAuth Answer(std::string username, std::string status, std::string message = "") {
    return {std::move(username), std::move(status), std::move(message)};
}

}  // namespace

// Login and LoginMfa take sign_in_mu_ and leave the work to DoLogin and DoLoginMfa, which do not
// lock it and so rely on their caller holding it.
model::ResultAuth App::Login(const std::string& login, const std::string& password, bool remember) {
    std::lock_guard serial(sign_in_mu_);
    return DoLogin(login, password, remember);
}

model::ResultAuth App::LoginMfa(const std::string& code) {
    std::lock_guard serial(sign_in_mu_);
    return DoLoginMfa(code);
}

model::ResultAuth App::DoLogin(const std::string& login, const std::string& password,
                               bool remember) {
    auto req = hreq::Request::ReqTimeout(kRequestTimeout);
    req.SetMethod("POST").SetUrl(Net().account_api_base + "/api/login");
    req.SetBodyJson(model::LoginRequest{login, password});
    model::LoginResponse response;
    auto sent = DoCpApi(req, &response);
    req.Release();
    if (!sent) {
        // A CpApiError carries the service's own type and title, which go to the interface as they
        // are; any other failure is reported as server_error.
        if (const auto* doc = sent.error().As<CpApiError>()) {
            TLOG("login request result: {}", sent.error());
            return Answer("", doc->type, doc->title);
        }
        return Answer("", "server_error", sent.error().Message());
    }

    model::Account fresh{response.auth.username, {response.token}, platform::LocalNow()};
    // The service issued a token even for a deleted account, so that session is ended, and nothing
    // has been stored yet that would need undoing.
    if (response.auth.account_deleted) {
        LogoutRequest(fresh);
        return Answer("", "account_deleted");
    }
    TLOG("Logged in as {}. Mfa: {}", response.auth.username, response.auth.mfa);

    // A copy of the older saved entry with the same name, taken under mu_ and dealt with after the
    // lock is released, since ForgetAccount takes mu_ itself.
    std::optional<model::Account> replaced;
    {
        std::lock_guard lock(mu_);
        account_ = fresh;
        config_.last_account = fresh.username;
        if (remember) {
            for (const auto& saved : config_.accounts)
                if (saved.username == fresh.username) {
                    replaced = saved;
                    break;
                }
        }
    }
    // This must come before the new entry is added: ForgetAccount erases by username and would
    // take the new entry with it. The old token is then logged out, as nothing here refers to it
    // any more.
    if (replaced) {
        ForgetAccount(*replaced);
        LogoutRequest(*replaced);
    }
    {
        std::lock_guard lock(mu_);
        if (remember) config_.accounts.push_back(fresh);
        logout_on_exit_ = !remember;
    }
    SaveConfig();
    // When a code is still needed, account_ already holds the new token, and DoLoginMfa sends the
    // code under it.
    return Answer(fresh.username, response.auth.mfa == "needed" ? "mfa" : "success");
}

// Completes a sign-in begun by DoLogin, using the current account's token. On success the username
// is left empty, since the current account does not change.
model::ResultAuth App::DoLoginMfa(const std::string& code) {
    std::string token = CurrentAccount().token.value;
    if (token.empty()) return Answer("", "invalid_credentials");

    auto req = hreq::Request::ReqTimeout(kRequestTimeout);
    req.SetMethod("POST").SetUrl(Net().account_api_base + "/api/login/totp");
    req.SetHeader("Authorization", "Bearer " + token);
    req.SetBodyJson(model::MfaRequest{code});
    auto sent = DoCpApi(req);
    req.Release();
    if (sent) return Answer("", "success");

    const auto* doc = sent.error().As<CpApiError>();
    // Without an answer from the service the token stays, so the same code can be sent again.
    if (!doc) return Answer("", "server_error");
    TLOG("login mfa request result: {}", sent.error());
    // Only this type discards the sign-in, and the player must start over with the password. Other
    // types keep the token, so another code can be tried.
    if (doc->type == "invalid_credentials") {
        LogoutAndForget();
        SaveConfig();
    }
    return Answer("", doc->type, doc->title);
}

model::LoginPageData App::LoginPageData() {
    std::lock_guard lock(mu_);
    model::LoginPageData data;
    // Only names are copied out; the tokens stay in the core.
    for (const auto& saved : config_.accounts) data.accounts.push_back(saved.username);
    data.last_account = config_.last_account;
    return data;
}

}  // namespace tarnholt::app
