/*
 * Keeps the session's state and cancel function under stateMu, and resolves its paths and
 * switches. State returns a copy of that pair joined with the atomic download counters.
 * StopPreparation polls those copies, so it holds no lock while it calls cancel or sleeps.
 */
#include "app/client/client.h"

#include <algorithm>
#include <thread>

#include "base/path.h"

namespace tarnholt::client {

bool Client::stateCAS(client::State expected, client::State next) {
    std::lock_guard lock(stateMu);
    if (state != expected) return false;
    state = next;
    return true;
}

void Client::stateSet(client::State next) {
    std::lock_guard lock(stateMu);
    state = next;
}

void Client::setCancel(std::function<void()> fn) {
    std::lock_guard lock(stateMu);
    cancel = std::move(fn);
}

bool Client::StopPreparation(std::chrono::milliseconds wait) {
    const auto until = std::chrono::steady_clock::now() + wait;
    for (;;) {
        StateData now = State();
        if (now.State == client::State::Idle || now.State == client::State::Running) return true;
        // The run sets its cancel shortly after it starts; asked again until then.
        if (now.Cancel) now.Cancel();
        // Checked after the state and the cancel call, so even a wait of zero asks the run to stop
        // once.
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

StateData Client::State() const {
    StateData data;
    const int64_t total = downTotalBytes.load();
    const int64_t received = downBytes.load();
    // The total is never shown below what has arrived: 100 planned and 120 received give 120 of
    // 120.
    data.DownloadBytes = std::max(total, received);
    data.DownloadedBytes = received;
    std::lock_guard lock(stateMu);
    data.State = state;
    data.Cancel = cancel;
    return data;
}

std::string Client::homePath(std::string_view relative) const {
    return PathToUtf8((PathFromUtf8(Home) / PathFromUtf8(relative)).lexically_normal());
}

std::map<std::string, bool> Client::effectiveSwitches() const {
    std::map<std::string, bool> result;
    for (const model::ClientSwitch& sw : Switches) {
        // Goes through the listed switches only, so a saved choice for an Id not in Switches has
        // no effect.
        auto chosen = Options.Switches.find(sw.Id);
        result[sw.Id] = chosen != Options.Switches.end() ? chosen->second : sw.Enabled;
    }
    return result;
}

}  // namespace tarnholt::client
