// What the interface hears of the game session: the polled state, the options
// dialog's contents and the report of a game that ended badly.
#pragma once

#include <cstdint>
#include <string>

#include "json/json.h"
#include "model/config.h"

namespace tarnholt::model {

struct ClientState {
    std::string client;  // the session's catalogue identifier; "" without a session
    std::string state;   // "idle", "preparing", ...
    int64_t download_bytes = 0;
    int64_t downloaded_bytes = 0;

    static constexpr auto JsonFields() {
        return std::make_tuple(json::Field("client", &ClientState::client),
                               json::Field("state", &ClientState::state),
                               json::Field("download_bytes", &ClientState::download_bytes),
                               json::Field("downloaded_bytes", &ClientState::downloaded_bytes));
    }
};

struct ClientOptionsDialog {
    model::ClientOptions config_options;
    int64_t max_ram = 0;  // megabytes
    bool has_client_path = false;

    static constexpr auto JsonFields() {
        return std::make_tuple(
            json::Field("config_options", &ClientOptionsDialog::config_options),
            json::Field("max_ram", &ClientOptionsDialog::max_ram),
            json::Field("has_client_path", &ClientOptionsDialog::has_client_path));
    }
};

struct ClientStopError {
    std::string message;
    std::string sentry_event_id;  // "" when no report was filed
    std::string log;              // the game's last output

    static constexpr auto JsonFields() {
        return std::make_tuple(json::Field("message", &ClientStopError::message),
                               json::Field("sentry_event_id", &ClientStopError::sentry_event_id),
                               json::Field("log", &ClientStopError::log));
    }
};

}  // namespace tarnholt::model
