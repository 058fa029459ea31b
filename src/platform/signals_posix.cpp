#include <pthread.h>
#include <signal.h>

#include <thread>

#include "platform/signals.h"

namespace tarnholt::platform {

void OnStopRequest(std::function<void()> onStop) {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    std::thread([set, onStop = std::move(onStop)] {
        int sig = 0;
        if (sigwait(&set, &sig) == 0) onStop();
    }).detach();
}

}  // namespace tarnholt::platform
