// States of a game session and what readers see of them.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

namespace tarnholt::client {

enum class State : int {
    kIdle = 0,
    kPreparing = 1,
    kDownloading = 2,
    kFinishing = 3,
    kRunning = 4,
};

// "idle", "preparing", ...; "unknown" for any other value.
std::string_view String(State state);

// A consistent reading of a session for the interface's polls.
struct StateData {
    client::State state = State::kIdle;
    int64_t download_bytes = 0;    // the larger of expected and received
    int64_t downloaded_bytes = 0;  // received so far
    int64_t files_planned = 0;     // files the last run's plan asked for
    int64_t files_done = 0;        // ...and of them transferred
    std::function<void()> cancel;
};

}  // namespace tarnholt::client
