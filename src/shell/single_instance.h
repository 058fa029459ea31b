// One launcher per user: the first process holds a lock named by a fixed
// identifier; a later one hands its arguments and working folder to it and
// ends. A lock whose holder no longer answers does not stop a new start.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tarnholt::shell {

struct HandOver {
    std::vector<std::string> args;  // without the program's path
    std::string working_dir;
};

class SingleInstance {
public:
    enum class Outcome {
        kFirst,      // we hold the lock; hand-overs reach the callback
        kHandedOver  // another instance took our arguments; end now with 0
    };

    // `on_hand_over` runs on a thread of the lock's own. When the lock is held
    // and `holder_shows_window` says no window of the holder can be found, this
    // start carries on as a normal instance instead of handing over.
    static std::unique_ptr<SingleInstance> Acquire(
        const std::string& id, const HandOver& ours, std::function<void(HandOver)> on_hand_over,
        const std::function<bool()>& holder_shows_window = nullptr);
    virtual ~SingleInstance() = default;
    virtual Outcome GetOutcome() const = 0;
};

}  // namespace tarnholt::shell
