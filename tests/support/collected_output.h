// A Writer that keeps everything written to it, for reading after (or while)
// a process runs; the copying thread writes, the test reads.
#pragma once

#include <mutex>
#include <string>

#include "base/writer.h"

namespace tarnholt::testing {

class CollectedOutput : public Writer {
public:
    Progress<std::size_t> Write(std::string_view block) override {
        std::lock_guard lock(mu_);
        text_ += block;
        return {block.size(), {}};
    }
    std::string Get() {
        std::lock_guard lock(mu_);
        return text_;
    }

private:
    std::mutex mu_;
    std::string text_;
};

}  // namespace tarnholt::testing
