// A process we did not start, known by its id: opened, killed and waited for
// (with a time limit) through a handle that cannot be mistaken for a later
// process reusing the id.
#pragma once

#include <chrono>
#include <memory>

#include "base/error.h"

namespace tarnholt::platform {

class OtherProcess {
public:
    static Result<std::unique_ptr<OtherProcess>> Open(int pid);
    ~OtherProcess();
    OtherProcess(const OtherProcess&) = delete;
    OtherProcess& operator=(const OtherProcess&) = delete;

    // Forced termination.
    Status Kill();
    // True once the process has ended, false when `limit` passed first.
    Result<bool> WaitFor(std::chrono::milliseconds limit);

    struct Handle;

private:
    explicit OtherProcess(std::unique_ptr<Handle> handle);
    std::unique_ptr<Handle> handle_;
};

}  // namespace tarnholt::platform
