// A one-way switch every waiting connection of the loopback server watches:
// its descriptor becomes readable for good once raised, so a poll() on it
// wakes every waiter at once and no waiter can miss it.
#pragma once

#include <atomic>

#include "http_server/unique_fd.h"

namespace tarnholt::http_server {

class StopSignal {
public:
    StopSignal();  // throws std::system_error when no eventfd can be made

    // Safe from any thread, any number of times.
    void Raise();
    bool Raised() const { return raised_.load(); }
    int Fd() const { return fd_.Get(); }

private:
    UniqueFd fd_;
    std::atomic<bool> raised_{false};
};

}  // namespace tarnholt::http_server
