/*
 * Waits for SIGINT or SIGTERM on a detached thread, so the callback runs as ordinary code and not
 * inside a signal handler.
 */
#include <pthread.h>
#include <signal.h>

#include <thread>

#include "platform/signals.h"

namespace tarnholt::platform {

void OnStopRequest(std::function<void()> on_stop) {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    // Must come before the thread starts: new threads inherit this mask, and sigwait needs the
    // signals blocked.
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    std::thread([set, on_stop = std::move(on_stop)] {
        int sig = 0;
        if (sigwait(&set, &sig) == 0) on_stop();
    }).detach();
}

}  // namespace tarnholt::platform
