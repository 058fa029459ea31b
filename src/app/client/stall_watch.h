// Ends a transfer attempt whose network side has gone quiet. Only the time
// spent waiting on the network counts, so a slow disk never looks like a
// stalled server, and a large file may take as long as it needs.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include "app/client/body_chain.h"
#include "base/context.h"

namespace tarnholt::client {

class StallWatch {
public:
    // `cancel` ends the attempt; it runs on the watch's own thread.
    StallWatch(std::chrono::milliseconds limit, CancelFunc cancel);
    ~StallWatch();
    StallWatch(const StallWatch&) = delete;
    StallWatch& operator=(const StallWatch&) = delete;

    // A wait on the network begins / ends.
    void Waiting();
    void Arrived();
    // True once a wait outlasted the limit and the attempt was cancelled.
    bool Stalled() const;
    std::chrono::milliseconds Limit() const { return limit_; }

private:
    void Watch();

    const std::chrono::milliseconds limit_;
    CancelFunc cancel_;
    mutable std::mutex mu_;
    std::condition_variable cv_;
    std::optional<std::chrono::steady_clock::time_point> waiting_since_;
    bool stalled_ = false;
    bool stopping_ = false;
    std::thread thread_;
};

// Every read of `source` counts as a wait on the network.
class StallReader final : public ByteReader {
public:
    StallReader(ByteReader& source, StallWatch& watch) : source_(source), watch_(watch) {}
    Result<size_t> Read(char* buffer, size_t size) override {
        watch_.Waiting();
        auto n = source_.Read(buffer, size);
        watch_.Arrived();
        return n;
    }

private:
    ByteReader& source_;
    StallWatch& watch_;
};

}  // namespace tarnholt::client
