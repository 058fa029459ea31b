// The delivery service as a plain static server over a published tree, with
// what nginx does for it (nginx.conf.example): /3/client/NAME?arch=OS-ARCH
// answered with that platform's list when the tree has one, range requests,
// and for the demo a set speed for a chosen file.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

namespace httplib {
class Server;
}

namespace tarnholt::devnet {

class TreeServer {
public:
    explicit TreeServer(std::filesystem::path tree) : tree_(std::move(tree)) {}

    // The file at `tree_path` ("files/ab/abcd...") goes out at about `bytes_per_second`.
    void Throttle(const std::string& tree_path, int64_t bytes_per_second);

    // GET {prefix}/PATH for every file of the tree.
    void Routes(httplib::Server& server, const std::string& prefix);
    // Transfers under way end at their next block.
    void Stop() { stopping_ = true; }

private:
    int64_t RateOf(const std::string& tree_path) const;

    std::filesystem::path tree_;
    mutable std::mutex mu_;
    std::map<std::string, int64_t> rates_;
    std::atomic<bool> stopping_{false};
};

// True when `path` is a relative "/"-separated path that stays inside and
// names nothing hidden.
bool IsPlainRelativePath(std::string_view path);

}  // namespace tarnholt::devnet
