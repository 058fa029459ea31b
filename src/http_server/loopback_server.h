// A small HTTP/1.1 server on 127.0.0.1: every connection on a thread of its
// own, so event streams and slow calls never hold up other requests, and
// every client bounded by HttpLimits, so none can exhaust or starve it.
//
// Lifetime:
// - Listen binds; Run accepts until Stop, on the caller's thread.
// - Stop may come from any thread, a signal-handling one or a handler's own,
//   any number of times. It closes the listener (Run returns promptly without
//   waiting for any connection), ends connections that wait for a request or
//   are streaming, and ends idle ones. Handlers already running are not
//   interrupted and not waited for; their answers are still sent, then their
//   connections close.
// - The destructor stops the server and joins every connection thread, so a
//   handler still running holds it until it returns: the owner cancels its
//   own long work before destroying the server. It must not run while Run is
//   still running on another thread.
#pragma once

#include <condition_variable>
#include <list>
#include <mutex>
#include <thread>
#include <vector>

#include "base/error.h"
#include "http_server/http_connection.h"
#include "http_server/http_limits.h"
#include "http_server/stop_signal.h"
#include "http_server/unique_fd.h"

namespace tarnholt::http_server {

class LoopbackServer {
public:
    // `service` must outlive the server.
    LoopbackServer(HttpService& service, HttpLimits limits);
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    // Binds 127.0.0.1:`port` (0 picks a free one) and gives the port bound.
    Result<int> Listen(int port);
    void Run();
    void Stop();

private:
    // One thread a connection; a list, so a thread can name its own entry.
    using Threads = std::list<std::thread>;

    void Start(UniqueFd socket);
    void Finished(Threads::iterator thread);
    void JoinFinished();

    HttpService& service_;
    const HttpLimits limits_;
    StopSignal stop_;
    UniqueFd listener_;

    std::mutex mu_;
    std::condition_variable slot_free_;
    Threads threads_;
    std::vector<Threads::iterator> finished_;  // ended, not yet joined
    size_t open_ = 0;                          // connections whose threads have not finished
};

}  // namespace tarnholt::http_server
