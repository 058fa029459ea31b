// The image side of the network: the direct image host and the gallery
// (pictures kept in memory), the skin service's head images, and the
// resizing proxy, which here hands back the network's own pictures unchanged
// and fetches nothing from elsewhere.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "addresses.h"

namespace httplib {
class Server;
}

namespace tarnholt::devnet {

struct Image {
    std::string bytes;
    std::string type;  // "image/svg+xml", "image/png"
};

class ImageService {
public:
    explicit ImageService(Addresses addresses) : addresses_(std::move(addresses)) {}

    // `path` as served ("/media/cards/vale.svg").
    void Add(const std::string& path, Image image);
    // An image of this network by its path: a stored one or a head.
    std::optional<Image> Find(const std::string& path) const;

    void Routes(httplib::Server& server);

private:
    Addresses addresses_;
    mutable std::mutex mu_;
    std::map<std::string, Image> images_;
};

}  // namespace tarnholt::devnet
