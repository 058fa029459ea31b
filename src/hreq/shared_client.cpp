/*
 * Keeps one lazily built transport behind a mutex and hands out shared ownership, so a replaced
 * one lives until its last holder lets go.
 */
#include <mutex>

#include "hreq/request.h"

namespace tarnholt::hreq {

namespace {

std::mutex clientMu;

std::shared_ptr<Transport>& current() {
    static std::shared_ptr<Transport> transport;
    return transport;
}

}  // namespace

std::shared_ptr<Transport> SharedClient::Transport() {
    std::lock_guard lock(clientMu);
    auto& transport = current();
    if (!transport) transport = NewTransport();
    return transport;
}

void SharedClient::SetTransport(std::shared_ptr<hreq::Transport> transport) {
    std::shared_ptr<hreq::Transport>
        previous;  // released unlocked: its last request may be long gone
    // Declared after `previous`, so it unlocks before the old transport can be destroyed.
    std::lock_guard lock(clientMu);
    previous = std::exchange(current(), std::move(transport));
}

}  // namespace tarnholt::hreq
