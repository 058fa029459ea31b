// An HTTP server on 127.0.0.1, served from a thread of the test, for tests of
// HTTP clients. Its handlers may hold their answer back until the test lets
// go: a server that never answers, or one that stops in the middle of a body.
#pragma once

#include <httplib.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace tarnholt::testing {

class SlowServer {
public:
    SlowServer();
    virtual ~SlowServer();
    SlowServer(const SlowServer&) = delete;
    SlowServer& operator=(const SlowServer&) = delete;

    // Routes are set up here before Start.
    httplib::Server& Http() { return *server_; }
    // Listens on a free port and serves until destruction.
    void Start();
    int Port() const { return port_; }
    // "http://127.0.0.1:PORT" followed by `path`.
    std::string Url(std::string_view path) const;

    // Holds the calling handler or content provider until Release (or the
    // server's end).
    void Stall();
    void Release();

protected:
    SlowServer(std::unique_ptr<httplib::Server> server, std::string scheme);

private:
    std::unique_ptr<httplib::Server> server_;
    std::string scheme_;
    int port_ = 0;
    std::thread thread_;
    std::mutex mu_;
    std::condition_variable released_;
    bool release_ = false;
};

}  // namespace tarnholt::testing
