// The content delivery service: the demo clients laid out as a source folder,
// published with the operators' own publish code into a static tree, and that
// tree served as nginx would serve it (file lists per client and platform,
// the launcher document, files by MD5 with range requests).
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "base/error.h"
#include "tree_server.h"

namespace httplib {
class Server;
}

namespace tarnholt::devnet {

class DeliveryService {
public:
    // The source goes to `data`/source and the tree to `data`/cdn; the tree
    // is served at `cdn_base`.
    DeliveryService(std::filesystem::path data, std::string cdn_base);

    // Writes the demo source and publishes it. The launcher document offers
    // `launcher`, the program the launcher runs as, so its check finds
    // nothing; with `offer_update`, a copy with a few bytes more. Without
    // `launcher` the document has no entry.
    Status Publish(const std::optional<std::filesystem::path>& launcher, bool offer_update);

    void Routes(httplib::Server& server, const std::string& prefix);
    void Stop() { server_.Stop(); }

private:
    std::filesystem::path data_;
    std::string cdn_base_;
    TreeServer server_;
};

}  // namespace tarnholt::devnet
