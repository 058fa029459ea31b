// What sign-in, the two-step code and the session authorisation exchange with
// the account and session services and with the interface.
#pragma once

#include <string>
#include <vector>

#include "json/json.h"

namespace tarnholt::model {

// The password is an ordinary string and goes into the JSON as it stands; ProtectedString's codec,
// which the configuration's account token passes through, plays no part here. Keep the written
// document out of logs.
struct LoginRequest {
    std::string username;
    std::string password;

    static constexpr auto JsonFields() {
        return std::make_tuple(json::Field("username", &LoginRequest::username),
                               json::Field("password", &LoginRequest::password));
    }
};

// Nested under "auth" in LoginResponse. A default-made object has account_deleted false and mfa
// empty.
struct LoginAuth {
    std::string username;
    bool account_deleted = false;
    std::string mfa;  // "needed" while a two-step code is due

    static constexpr auto JsonFields() {
        return std::make_tuple(json::Field("username", &LoginAuth::username),
                               json::Field("account_deleted", &LoginAuth::account_deleted),
                               json::Field("mfa", &LoginAuth::mfa));
    }
};

// The token sits beside the auth object, and nothing in the type ties the two together: a filled
// token does not by itself show that no two-step code is due, so check auth.mfa as well.
struct LoginResponse {
    std::string token;
    LoginAuth auth;

    static constexpr auto JsonFields() {
        return std::make_tuple(json::Field("token", &LoginResponse::token),
                               json::Field("auth", &LoginResponse::auth));
    }
};

// The code is text, not a number, so leading zeros survive: "012345" stays six characters long.
struct MfaRequest {
    std::string code;

    static constexpr auto JsonFields() {
        return std::make_tuple(json::Field("code", &MfaRequest::code));
    }
};

struct LauncherAuthRequest {
    std::string guid;

    static constexpr auto JsonFields() {
        return std::make_tuple(json::Field("guid", &LauncherAuthRequest::guid));
    }
};

// One flat object serves every outcome, and nothing in the type ties filled credentials to a
// particular state, so look at state before using username, uuid or session.
struct LauncherAuthResponse {
    std::string state;
    std::string message;
    std::string username;
    std::string uuid;
    std::string session;
    // A list, although the key is in the singular; the JSON value is an array.
    std::vector<std::string> client_list_url;

    static constexpr auto JsonFields() {
        return std::make_tuple(
            json::Field("state", &LauncherAuthResponse::state),
            json::Field("message", &LauncherAuthResponse::message),
            json::Field("username", &LauncherAuthResponse::username),
            json::Field("uuid", &LauncherAuthResponse::uuid),
            json::Field("session", &LauncherAuthResponse::session),
            json::Field("client_list_url", &LauncherAuthResponse::client_list_url));
    }
};

// Every sign-in step's answer to the interface.
struct ResultAuth {
    std::string username;
    std::string status;
    std::string message;

    // Compares all three members, so the same status with another message counts as a different
    // answer.
    friend bool operator==(const ResultAuth&, const ResultAuth&) = default;

    static constexpr auto JsonFields() {
        return std::make_tuple(json::Field("username", &ResultAuth::username),
                               json::Field("status", &ResultAuth::status),
                               json::Field("message", &ResultAuth::message));
    }
};

// Carries account names only; the tokens kept beside them in Config have no member here and so do
// not reach the page.
struct LoginPageData {
    std::vector<std::string> accounts;  // never null
    std::string last_account;

    static constexpr auto JsonFields() {
        return std::make_tuple(json::Field("accounts", &LoginPageData::accounts),
                               json::Field("last_account", &LoginPageData::last_account));
    }
};

// The two members are independent: need_update may be true while a name is filled in.
struct AppLoadResult {
    bool need_update = false;
    std::string auto_auth_username;

    static constexpr auto JsonFields() {
        return std::make_tuple(
            json::Field("need_update", &AppLoadResult::need_update),
            json::Field("auto_auth_username", &AppLoadResult::auto_auth_username));
    }
};

}  // namespace tarnholt::model
