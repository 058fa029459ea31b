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

model::ResultAuth answer(std::string username, std::string status, std::string message = "") {
    return {std::move(username), std::move(status), std::move(message)};
}

}  // namespace

model::ResultAuth App::Login(const std::string& login, const std::string& password, bool remember) {
    std::lock_guard serial(signInMu_);
    return this->login(login, password, remember);
}

model::ResultAuth App::LoginMfa(const std::string& code) {
    std::lock_guard serial(signInMu_);
    return loginMfa(code);
}

model::ResultAuth App::login(const std::string& login, const std::string& password, bool remember) {
    auto req = hreq::Request::ReqTimeout(kRequestTimeout);
    req.SetMethod("POST").SetUrl(Net().AccountApiBase + "/api/login");
    req.SetBodyJson(model::LoginRequest{login, password});
    model::LoginResponse response;
    auto sent = DoCpApi(req, &response);
    req.Release();
    if (!sent) {
        if (const auto* doc = sent.error().As<CpApiError>()) {
            TLOG("login request result: {}", sent.error());
            return answer("", doc->Type, doc->Title);
        }
        return answer("", "server_error", sent.error().message());
    }

    model::Account fresh{response.Auth.Username, {response.Token}, platform::LocalNow()};
    if (response.Auth.AccountDeleted) {
        logoutRequest(fresh);
        return answer("", "account_deleted");
    }
    TLOG("Logged in as {}. Mfa: {}", response.Auth.Username, response.Auth.Mfa);

    std::optional<model::Account> replaced;
    {
        std::lock_guard lock(mu_);
        account_ = fresh;
        config_.LastAccount = fresh.Username;
        if (remember) {
            for (const auto& saved : config_.Accounts)
                if (saved.Username == fresh.Username) {
                    replaced = saved;
                    break;
                }
        }
    }
    if (replaced) {
        forgetAccount(*replaced);
        logoutRequest(*replaced);
    }
    {
        std::lock_guard lock(mu_);
        if (remember) config_.Accounts.push_back(fresh);
        logoutOnExit_ = !remember;
    }
    SaveConfig();
    return answer(fresh.Username, response.Auth.Mfa == "needed" ? "mfa" : "success");
}

model::ResultAuth App::loginMfa(const std::string& code) {
    std::string token = CurrentAccount().Token.value;
    if (token.empty()) return answer("", "invalid_credentials");

    auto req = hreq::Request::ReqTimeout(kRequestTimeout);
    req.SetMethod("POST").SetUrl(Net().AccountApiBase + "/api/login/totp");
    req.SetHeader("Authorization", "Bearer " + token);
    req.SetBodyJson(model::MfaRequest{code});
    auto sent = DoCpApi(req);
    req.Release();
    if (sent) return answer("", "success");

    const auto* doc = sent.error().As<CpApiError>();
    if (!doc) return answer("", "server_error");
    TLOG("login mfa request result: {}", sent.error());
    if (doc->Type == "invalid_credentials") {
        logoutAndForget();
        SaveConfig();
    }
    return answer("", doc->Type, doc->Title);
}

model::LoginPageData App::LoginPageData() {
    std::lock_guard lock(mu_);
    model::LoginPageData data;
    for (const auto& saved : config_.Accounts) data.Accounts.push_back(saved.Username);
    data.LastAccount = config_.LastAccount;
    return data;
}

}  // namespace tarnholt::app
