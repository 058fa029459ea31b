/*
 * Pairs an atomic flag, for quick checks, with an eventfd that poll() can wait on.
 */
#include "http_server/stop_signal.h"

#include <sys/eventfd.h>

#include <cerrno>
#include <cstdint>
#include <system_error>

namespace tarnholt::http_server {

StopSignal::StopSignal() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    if (!fd_) throw std::system_error(errno, std::generic_category(), "eventfd");
}

void StopSignal::Raise() {
    // The exchange lets only the first caller through to the write.
    if (raised_.exchange(true)) return;
    // Never read back: the descriptor stays readable.
    const uint64_t one = 1;
    [[maybe_unused]] auto written = ::write(fd_.Get(), &one, sizeof one);
}

}  // namespace tarnholt::http_server
