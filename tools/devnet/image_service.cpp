/*
 * Serves pictures by path: those stored through Add, and player heads drawn on request. The host,
 * gallery and skin routes and the proxy route all go through Find, which looks in the stored
 * images first and then tries to read the path as a head address. The map is guarded by a mutex,
 * as requests run on several worker threads.
 */
#include "image_service.h"

#include <httplib.h>

#include <regex>

#include "images.h"

namespace tarnholt::devnet {
namespace {

constexpr int kHeadSize = 128;

void Answer(httplib::Response& res, const Image& image) {
    res.set_header("Cache-Control", "max-age=3600");
    res.set_content(image.bytes, image.type);
}

void NotFound(httplib::Response& res, const std::string& why) {
    res.status = 404;
    res.set_content(why + "\n", "text/plain; charset=utf-8");
}

}  // namespace

// A second image under the same path replaces the first.
void ImageService::Add(const std::string& path, Image image) {
    std::lock_guard lock(mu_);
    images_[path] = std::move(image);
}

std::optional<Image> ImageService::Find(const std::string& path) const {
    {
        // The lock covers only the lookup and the copy, so drawing a head does not hold up other
        // requests.
        std::lock_guard lock(mu_);
        if (auto it = images_.find(path); it != images_.end()) return it->second;
    }
    // "/skins/helm/3d/NAME.png" or "/skins/helm/3d/NAME/SIZE.png"
    static const std::regex kHead(std::string(kSkinPrefix) +
                                  R"(/helm/3d/([^/]+?)(?:/(\d{1,3}))?\.png)");
    std::smatch m;
    if (!std::regex_match(path, m, kHead)) return std::nullopt;
    // After the prefix, "/helm/3d/anna/64.png" gives 64 and "/helm/3d/anna.png" gives 128. Three
    // digits at most keep stoi in range, and HeadPng clamps the rest.
    const int size = m[2].matched ? std::stoi(m[2].str()) : kHeadSize;
    auto png = HeadPng(m[1].str(), size);
    if (!png) return std::nullopt;
    return Image{std::move(*png), "image/png"};
}

void ImageService::Routes(httplib::Server& server) {
    auto stored = [this](const httplib::Request& req, httplib::Response& res) {
        if (auto image = Find(req.path)) return Answer(res, *image);
        NotFound(res, "no such image");
    };
    for (const char* prefix : {kDirectImagePrefix, kGalleryPrefix, kSkinPrefix})
        server.Get(std::string(prefix) + "/.+", stored);

    // "/imgproxy/?w=600&fit=inside&we&output=webp&url=ADDRESS": the address
    // arrives decoded. Real proxies shrink and convert; this one only
    // passes the network's own pictures through.
    server.Get(std::string(kImageProxyPrefix) + "/?",
               [this](const httplib::Request& req, httplib::Response& res) {
                   const std::string address = req.get_param_value("url");
                   // The closing slash matters: without it a base ending in ":4780" would also
                   // match an address on port 47800.
                   const std::string own = addresses_.base + "/";
                   if (!address.starts_with(own))
                       return NotFound(res, "the demo proxy serves only the demo network's images");
                   // Cuts off the base but keeps the leading slash, since stored paths start with
                   // one. Then any query or fragment goes.
                   std::string path = address.substr(addresses_.base.size());
                   path = path.substr(0, path.find_first_of("?#"));
                   if (auto image = Find(path)) return Answer(res, *image);
                   NotFound(res, "no such image");
               });
}

}  // namespace tarnholt::devnet
