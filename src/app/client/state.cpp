#include "app/client/state.h"

namespace tarnholt::client {

std::string_view String(State state) {
    switch (state) {
        case State::Idle: return "idle";
        case State::Preparing: return "preparing";
        case State::Downloading: return "downloading";
        case State::Finishing: return "finishing";
        case State::Running: return "running";
    }
    return "unknown";
}

}  // namespace tarnholt::client
