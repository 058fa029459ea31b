// When a long command shows its progress line on standard error: never in
// its first two seconds, then at most four times a second on a terminal
// (where the line is rewritten in place) and once every five seconds in a log.
#pragma once

#include <chrono>

namespace tarnholt::tool {

class ProgressPace {
public:
    explicit ProgressPace(bool terminal) : terminal_(terminal) {}

    bool Terminal() const { return terminal_; }

    // Whether a line is to be shown now; a yes counts as shown.
    bool Due() {
        const auto now = std::chrono::steady_clock::now();
        const auto every =
            terminal_ ? std::chrono::milliseconds(250) : std::chrono::milliseconds(5000);
        if (now - started_ < std::chrono::seconds(2) || now - last_ < every) return false;
        last_ = now;
        return true;
    }

private:
    bool terminal_;
    std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point last_ = started_;
};

}  // namespace tarnholt::tool
