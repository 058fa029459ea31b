/*
 * Maps each session state to fixed lower-case text; a value outside the enumeration, such as 7,
 * drops out to "unknown".
 */
#include "app/client/state.h"

namespace tarnholt::client {

std::string_view String(State state) {
    switch (state) {
        case State::kIdle: return "idle";
        case State::kPreparing: return "preparing";
        case State::kDownloading: return "downloading";
        case State::kFinishing: return "finishing";
        case State::kRunning: return "running";
    }
    return "unknown";
}

}  // namespace tarnholt::client
