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
    int64_t memory = 0;  // megabytes; 0 = the catalogue's recommendation
    bool full_screen = false;
    int64_t width = 0;  // pixels; 0 = the default
    int64_t height = 0;
    std::string java_args;
    bool disable_auto_join = false;
    std::map<std::string, bool> switches;  // per optional feature

    friend bool operator==(const ClientOptions&, const ClientOptions&) = default;

    static constexpr auto JsonFields() {
        return std::make_tuple(
            json::Field("memory", &ClientOptions::memory, json::kOmitEmpty),
            json::Field("full_screen", &ClientOptions::full_screen),
            json::Field("width", &ClientOptions::width, json::kOmitEmpty),
            json::Field("height", &ClientOptions::height, json::kOmitEmpty),
            json::Field("java_args", &ClientOptions::java_args, json::kOmitEmpty),
            json::Field("disable_auto_join", &ClientOptions::disable_auto_join, json::kOmitEmpty),
            json::Field("switches", &ClientOptions::switches, json::kOmitEmpty));
    }
};

struct Account {
    std::string username;
    ProtectedString token;
    Time used;  // last sign-in or authorisation with this account

    friend bool operator==(const Account&, const Account&) = default;

    static constexpr auto JsonFields() {
        return std::make_tuple(json::Field("username", &Account::username),
                               json::Field("token", &Account::token),
                               json::Field("used", &Account::used));
    }
};

struct Config {
    bool auto_login = false;
    bool close_on_game_start = false;
    bool insecure_https = false;  // only by editing the file
    json::List<Account> accounts;
    std::string last_account;
    std::string last_client;
    json::List<std::string> extra_clients;                       // only by editing the file
    std::map<std::string, model::ClientOptions> client_options;  // always an object

    static constexpr auto JsonFields() {
        return std::make_tuple(json::Field("auto_login", &Config::auto_login),
                               json::Field("close_on_game_start", &Config::close_on_game_start),
                               json::Field("insecure_https", &Config::insecure_https),
                               json::Field("accounts", &Config::accounts),
                               json::Field("last_account", &Config::last_account),
                               json::Field("last_client", &Config::last_client),
                               json::Field("extra_clients", &Config::extra_clients),
                               json::Field("client_options", &Config::client_options));
    }
};

// The two launcher settings the interface edits.
struct AppSettings {
    bool auto_login = false;
    bool close_on_game_start = false;

    static constexpr auto JsonFields() {
        return std::make_tuple(
            json::Field("auto_login", &AppSettings::auto_login),
            json::Field("close_on_game_start", &AppSettings::close_on_game_start));
    }
};

}  // namespace tarnholt::model
