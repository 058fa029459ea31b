// What the interface hears of the game session: the polled state, the options
// dialog's contents and the report of a game that ended badly.
#pragma once

#include <cstdint>
#include <string>

#include "json/json.h"
#include "model/config.h"

namespace tarnholt::model {

struct ClientState {
    std::string Client;  // the session's catalogue identifier; "" without a session
    std::string State;   // "idle", "preparing", ...
    int64_t DownloadBytes = 0;
    int64_t DownloadedBytes = 0;

    static constexpr auto jsonFields() {
        return std::make_tuple(json::field("client", &ClientState::Client),
                               json::field("state", &ClientState::State),
                               json::field("download_bytes", &ClientState::DownloadBytes),
                               json::field("downloaded_bytes", &ClientState::DownloadedBytes));
    }
};

struct ClientOptionsDialog {
    model::ClientOptions ConfigOptions;
    int64_t MaxRam = 0;  // megabytes
    bool HasClientPath = false;

    static constexpr auto jsonFields() {
        return std::make_tuple(json::field("config_options", &ClientOptionsDialog::ConfigOptions),
                               json::field("max_ram", &ClientOptionsDialog::MaxRam),
                               json::field("has_client_path", &ClientOptionsDialog::HasClientPath));
    }
};

struct ClientStopError {
    std::string Message;
    std::string SentryEventID;  // "" when no report was filed
    std::string Log;            // the game's last output

    static constexpr auto jsonFields() {
        return std::make_tuple(json::field("message", &ClientStopError::Message),
                               json::field("sentry_event_id", &ClientStopError::SentryEventID),
                               json::field("log", &ClientStopError::Log));
    }
};

}  // namespace tarnholt::model
