/*
 * Guards a single shared transport with a mutex: callers get their own reference, and a swap
 * affects later calls only.
 */
#include <mutex>

#include "hreq/request.h"

namespace tarnholt::hreq {

namespace {

std::mutex shared_mu;

std::shared_ptr<Transport>& Current() {
    static std::shared_ptr<Transport> transport;
    return transport;
}

}  // namespace

std::shared_ptr<Transport> SharedTransport::Get() {
    std::lock_guard lock(shared_mu);
    auto& transport = Current();
    // Also true after Set(nullptr), so the next call builds a default transport again.
    if (!transport) transport = NewTransport();
    return transport;
}

void SharedTransport::Set(std::shared_ptr<Transport> transport) {
    // Released unlocked: its last request may be long gone.
    std::shared_ptr<Transport> previous;
    std::lock_guard lock(shared_mu);
    previous = std::exchange(Current(), std::move(transport));
}

}  // namespace tarnholt::hreq
