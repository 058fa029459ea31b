// The machine-identifier lookup with its sources made explicit, so the order
// of fallbacks and the log lines can be exercised without touching the system.
#pragma once

#include <functional>
#include <mutex>
#include <string>

#include "base/error.h"

namespace tarnholt::app {

struct GuidSources {
    std::function<Result<std::string>()> read_machine_guid;
    std::function<Result<std::string>()> read_stored_uuid;
    std::function<Status(const std::string&)> store_uuid;
    std::function<std::string()> new_uuid;
};

// Holds the identifier once one was found or stored; never an empty or failed one.
class GuidCache {
public:
    std::string Get() const {
        std::lock_guard lock(mu_);
        return value_;
    }
    void Set(const std::string& value) {
        std::lock_guard lock(mu_);
        value_ = value;
    }

private:
    mutable std::mutex mu_;
    std::string value_;
};

Result<std::string> LookUpGuid(const GuidSources& sources, GuidCache& cache);

// The machine identifier: the system's own, else one generated once and stored
// per user. Fails only when a generated identifier cannot be stored.
Result<std::string> GetGuid();

}  // namespace tarnholt::app
