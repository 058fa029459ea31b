// States of a game session and what readers see of them.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

namespace tarnholt::client {

enum class State : int {
    Idle = 0,
    Preparing = 1,
    Downloading = 2,
    Finishing = 3,
    Running = 4,
};

// "idle", "preparing", ...; "unknown" for any other value.
std::string_view String(State state);

// A consistent reading of a session for the interface's polls.
struct StateData {
    client::State State = State::Idle;
    int64_t DownloadBytes = 0;    // the larger of expected and received
    int64_t DownloadedBytes = 0;  // received so far
    std::function<void()> Cancel;
};

}  // namespace tarnholt::client
