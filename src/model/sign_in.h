// What sign-in, the two-step code and the session authorisation exchange with
// the account and session services and with the interface.
#pragma once

#include <string>
#include <vector>

#include "json/json.h"

namespace tarnholt::model {

struct LoginRequest {
    std::string Username;
    std::string Password;

    static constexpr auto jsonFields() {
        return std::make_tuple(json::field("username", &LoginRequest::Username),
                               json::field("password", &LoginRequest::Password));
    }
};

struct LoginAuth {
    std::string Username;
    bool AccountDeleted = false;
    std::string Mfa;  // "needed" while a two-step code is due

    static constexpr auto jsonFields() {
        return std::make_tuple(json::field("username", &LoginAuth::Username),
                               json::field("account_deleted", &LoginAuth::AccountDeleted),
                               json::field("mfa", &LoginAuth::Mfa));
    }
};

struct LoginResponse {
    std::string Token;
    LoginAuth Auth;

    static constexpr auto jsonFields() {
        return std::make_tuple(json::field("token", &LoginResponse::Token),
                               json::field("auth", &LoginResponse::Auth));
    }
};

struct MfaRequest {
    std::string Code;

    static constexpr auto jsonFields() {
        return std::make_tuple(json::field("code", &MfaRequest::Code));
    }
};

struct LauncherAuthRequest {
    std::string Guid;

    static constexpr auto jsonFields() {
        return std::make_tuple(json::field("guid", &LauncherAuthRequest::Guid));
    }
};

struct LauncherAuthResponse {
    std::string State;
    std::string Message;
    std::string Username;
    std::string Uuid;
    std::string Session;
    std::vector<std::string> ClientListUrl;

    static constexpr auto jsonFields() {
        return std::make_tuple(
            json::field("state", &LauncherAuthResponse::State),
            json::field("message", &LauncherAuthResponse::Message),
            json::field("username", &LauncherAuthResponse::Username),
            json::field("uuid", &LauncherAuthResponse::Uuid),
            json::field("session", &LauncherAuthResponse::Session),
            json::field("client_list_url", &LauncherAuthResponse::ClientListUrl));
    }
};

// Every sign-in step's answer to the interface.
struct ResultAuth {
    std::string Username;
    std::string Status;
    std::string Message;

    friend bool operator==(const ResultAuth&, const ResultAuth&) = default;

    static constexpr auto jsonFields() {
        return std::make_tuple(json::field("username", &ResultAuth::Username),
                               json::field("status", &ResultAuth::Status),
                               json::field("message", &ResultAuth::Message));
    }
};

struct LoginPageData {
    std::vector<std::string> Accounts;  // never null
    std::string LastAccount;

    static constexpr auto jsonFields() {
        return std::make_tuple(json::field("accounts", &LoginPageData::Accounts),
                               json::field("last_account", &LoginPageData::LastAccount));
    }
};

struct AppLoadResult {
    bool NeedUpdate = false;
    std::string AutoAuthUsername;

    static constexpr auto jsonFields() {
        return std::make_tuple(json::field("need_update", &AppLoadResult::NeedUpdate),
                               json::field("auto_auth_username", &AppLoadResult::AutoAuthUsername));
    }
};

}  // namespace tarnholt::model
