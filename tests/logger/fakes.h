// Stand-ins for log outputs and the clock.
#pragma once

#include <chrono>
#include <mutex>
#include <string>

#include "base/writer.h"
#include "logger/backup_name.h"

namespace tarnholt::logger::testing {

// Keeps everything written, the way standard error would show it.
class MemoryWriter : public WriteCloser {
public:
    Progress<std::size_t> Write(std::string_view block) override {
        std::lock_guard lock(mu_);
        text_.append(block);
        ++writes_;
        return {block.size(), {}};
    }
    Status Close() override { return {}; }

    std::string Text() {
        std::lock_guard lock(mu_);
        return text_;
    }
    int Writes() {
        std::lock_guard lock(mu_);
        return writes_;
    }
    void clear() {
        std::lock_guard lock(mu_);
        text_.clear();
        writes_ = 0;
    }

private:
    std::mutex mu_;
    std::string text_;
    int writes_ = 0;
};

// 2024-03-05 06:07:08.009 UTC, plus `offset`.
inline TimePoint FixedTime(std::chrono::milliseconds offset = {}) {
    using namespace std::chrono;
    return sys_days{year{2024} / March / 5} + hours{6} + minutes{7} + seconds{8} + milliseconds{9} +
           offset;
}

}  // namespace tarnholt::logger::testing
