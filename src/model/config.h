// The configuration kept in memory and saved as launcher.json. Members are
// written in the order declared here; the keys are part of the file format.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "base/time.h"
#include "json/json.h"
#include "model/protected_string.h"
#include "model/time_json.h"

namespace tarnholt::model {

struct ClientOptions {
    int64_t Memory = 0;  // megabytes; 0 = the catalogue's recommendation
    bool FullScreen = false;
    int64_t Width = 0;  // pixels; 0 = the default
    int64_t Height = 0;
    std::string JavaArgs;
    bool DisableAutoJoin = false;
    std::map<std::string, bool> Switches;  // per optional feature

    friend bool operator==(const ClientOptions&, const ClientOptions&) = default;

    static constexpr auto jsonFields() {
        return std::make_tuple(
            json::field("memory", &ClientOptions::Memory, json::OmitEmpty),
            json::field("full_screen", &ClientOptions::FullScreen),
            json::field("width", &ClientOptions::Width, json::OmitEmpty),
            json::field("height", &ClientOptions::Height, json::OmitEmpty),
            json::field("java_args", &ClientOptions::JavaArgs, json::OmitEmpty),
            json::field("disable_auto_join", &ClientOptions::DisableAutoJoin, json::OmitEmpty),
            json::field("switches", &ClientOptions::Switches, json::OmitEmpty));
    }
};

struct Account {
    std::string Username;
    ProtectedString Token;
    Time Used;  // last sign-in or authorisation with this account

    friend bool operator==(const Account&, const Account&) = default;

    static constexpr auto jsonFields() {
        return std::make_tuple(json::field("username", &Account::Username),
                               json::field("token", &Account::Token),
                               json::field("used", &Account::Used));
    }
};

struct Config {
    bool AutoLogin = false;
    bool CloseOnGameStart = false;
    bool InsecureHttps = false;  // only by editing the file
    json::List<Account> Accounts;
    std::string LastAccount;
    std::string LastClient;
    json::List<std::string> ExtraClients;                       // only by editing the file
    std::map<std::string, model::ClientOptions> ClientOptions;  // always an object

    static constexpr auto jsonFields() {
        return std::make_tuple(json::field("auto_login", &Config::AutoLogin),
                               json::field("close_on_game_start", &Config::CloseOnGameStart),
                               json::field("insecure_https", &Config::InsecureHttps),
                               json::field("accounts", &Config::Accounts),
                               json::field("last_account", &Config::LastAccount),
                               json::field("last_client", &Config::LastClient),
                               json::field("extra_clients", &Config::ExtraClients),
                               json::field("client_options", &Config::ClientOptions));
    }
};

// The two launcher settings the interface edits.
struct AppSettings {
    bool AutoLogin = false;
    bool CloseOnGameStart = false;

    static constexpr auto jsonFields() {
        return std::make_tuple(json::field("auto_login", &AppSettings::AutoLogin),
                               json::field("close_on_game_start", &AppSettings::CloseOnGameStart));
    }
};

}  // namespace tarnholt::model
