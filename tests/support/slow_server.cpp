#include "support/slow_server.h"

#include <chrono>
#include <stdexcept>

namespace tarnholt::testing {

SlowServer::SlowServer() : SlowServer(std::make_unique<httplib::Server>(), "http") {}

SlowServer::SlowServer(std::unique_ptr<httplib::Server> server, std::string scheme)
    : server_(std::move(server)), scheme_(std::move(scheme)) {
    // An idle keep-alive connection holds a server thread this long after stop.
    server_->set_keep_alive_timeout(1);
}

SlowServer::~SlowServer() {
    Release();
    server_->stop();
    if (thread_.joinable()) thread_.join();
}

void SlowServer::Start() {
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("test server cannot listen on 127.0.0.1");
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    // stop() before the loop runs would be lost and leave it serving forever.
    for (int waited = 0; !server_->is_running(); ++waited) {
        if (waited == 10'000) throw std::runtime_error("test server does not start serving");
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

std::string SlowServer::Url(std::string_view path) const {
    return scheme_ + "://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

void SlowServer::Stall() {
    std::unique_lock lock(mu_);
    released_.wait(lock, [this] { return release_; });
}

void SlowServer::Release() {
    {
        std::lock_guard lock(mu_);
        release_ = true;
    }
    released_.notify_all();
}

}  // namespace tarnholt::testing
