// One job run again and again on a thread of its own, one run at a time.
// A request made while another is still waiting to start is dropped: the
// waiting run starts later and so sees everything the dropped one would have.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace tarnholt::logger {

class BackgroundTask {
public:
    explicit BackgroundTask(std::function<void()> job) : job_(std::move(job)) {}
    // Lets a running job finish; a waiting request is dropped.
    ~BackgroundTask();
    BackgroundTask(const BackgroundTask&) = delete;
    BackgroundTask& operator=(const BackgroundTask&) = delete;

    // Never blocks on the job and never throws. The thread starts with the
    // first request.
    void Request() noexcept;
    // Returns once no run is waiting or running.
    void WaitIdle();

private:
    void Loop();

    std::function<void()> job_;
    std::mutex mu_;
    std::condition_variable changed_;
    bool pending_ = false;
    bool running_ = false;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace tarnholt::logger
