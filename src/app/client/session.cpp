/*
 * Holds the session's state, cancel function and progress behind one mutex, and derives paths and
 * switch settings from its public fields. Readers get copies, so nothing they do afterwards holds
 * the lock.
 */
#include "app/client/session.h"

#include <algorithm>
#include <thread>

#include "base/path.h"

namespace tarnholt::client {

bool Session::StateCas(client::State expected, client::State next) {
    std::lock_guard lock(state_mu_);
    if (state_ != expected) return false;
    state_ = next;
    return true;
}

void Session::StateSet(client::State next) {
    std::lock_guard lock(state_mu_);
    state_ = next;
}

void Session::SetCancel(std::function<void()> fn) {
    std::lock_guard lock(state_mu_);
    cancel_ = std::move(fn);
}

bool Session::StopPreparation(std::chrono::milliseconds wait) {
    const auto until = std::chrono::steady_clock::now() + wait;
    for (;;) {
        StateData now = ReadState();
        // `now` is a copy, so the cancel below runs without `state_mu_` held and may itself call
        // methods that take it.
        if (now.state == client::State::kIdle || now.state == client::State::kRunning) return true;
        // The run sets its cancel shortly after it starts; asked again until then.
        if (now.cancel) now.cancel();
        // Tested after the cancel, so even a wait of zero asks the run to stop once.
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

StateData Session::ReadState() const {
    StateData data;
    std::lock_guard lock(state_mu_);
    data.state = state_;
    data.cancel = cancel_;
    if (progress_) progress_->ReadProgress(data);
    return data;
}

std::shared_ptr<const PreparationRun> Session::LastRun() const {
    std::lock_guard lock(state_mu_);
    return progress_;
}

std::string Session::HomePath(std::string_view relative) const {
    return PathToUtf8((PathFromUtf8(home) / PathFromUtf8(relative)).lexically_normal());
}

std::map<std::string, bool> Session::EffectiveSwitches() const {
    std::map<std::string, bool> result;
    for (const model::ClientSwitch& sw : switches) {
        // Only listed switches reach the result; a stored choice for an unlisted id is ignored. A
        // switch on by default with a stored choice of false comes out false.
        auto chosen = options.switches.find(sw.id);
        result[sw.id] = chosen != options.switches.end() ? chosen->second : sw.enabled;
    }
    return result;
}

}  // namespace tarnholt::client
