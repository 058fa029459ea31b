/*
 * Serves the files of a folder over HTTP in blocks. A request path may first be swapped for a
 * platform's own document, then it is checked, looked up on disk and its range header tested; what
 * passes is handed to the server library as a content provider that reads, paces and sends one
 * block per call. The provider runs after the handler has returned and uses the server object's
 * stop flag, so that object must outlive the transfers.
 */
#include "tree_server.h"

#include <httplib.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <thread>

#include "base/path.h"
#include "publish/tree_layout.h"

namespace tarnholt::devnet {
namespace {

namespace fs = std::filesystem;

constexpr size_t kBlock = 64 * 1024;

// "bytes=N-" or "bytes=N-M" wholly within `size`: the only forms served. The
// server library mishandles the others (a start past the end crashes it, an
// end past it gives a wrong length), so they are refused before it sees them.
bool SatisfiableRange(const std::string& header, uint64_t size) {
    constexpr std::string_view kUnit = "bytes=";
    if (!header.starts_with(kUnit)) return false;
    const std::string range = header.substr(kUnit.size());
    const auto dash = range.find('-');
    if (dash == std::string::npos || dash == 0 || range.find(',') != std::string::npos)
        return false;
    // stoull throws when there are no digits or the number overflows; `used` catches characters
    // left over after the digits, as in "1x-".
    try {
        size_t used = 0;
        const uint64_t first = std::stoull(range.substr(0, dash), &used);
        if (used != dash || first >= size) return false;
        const std::string last = range.substr(dash + 1);
        if (last.empty()) return true;
        const uint64_t end = std::stoull(last, &used);
        return used == last.size() && end >= first && end < size;
    } catch (const std::exception&) {
        return false;
    }
}

bool IsFile(const fs::path& p) {
    std::error_code ec;
    return fs::is_regular_file(p, ec);
}

}  // namespace

bool IsPlainRelativePath(std::string_view path) {
    if (path.empty() || path.front() == '/' || path.find('\\') != std::string_view::npos ||
        path.find(':') != std::string_view::npos)
        return false;
    while (!path.empty()) {
        const auto cut = path.find('/');
        const std::string_view element = path.substr(0, cut);
        // The leading dot rules out "." and ".." as well as hidden names, among them the
        // ".publish-" temporary files the content store makes under files/. An empty element comes
        // from a doubled slash.
        if (element.empty() || element.front() == '.') return false;
        path = cut == std::string_view::npos ? std::string_view() : path.substr(cut + 1);
    }
    return true;
}

// `tree_path` must match the path as finally served, without prefix or leading slash and after any
// swap for a platform's document. A rate of 0 or less means full speed.
void TreeServer::Throttle(const std::string& tree_path, int64_t bytes_per_second) {
    std::lock_guard lock(mu_);
    rates_[tree_path] = bytes_per_second;
}

int64_t TreeServer::RateOf(const std::string& tree_path) const {
    std::lock_guard lock(mu_);
    auto it = rates_.find(tree_path);
    return it == rates_.end() ? 0 : it->second;
}

void TreeServer::Routes(httplib::Server& server, const std::string& prefix) {
    server.Get(prefix + "/(.+)", [this](const httplib::Request& req, httplib::Response& res) {
        std::string path = req.matches[1];
        const bool document = path.starts_with("3/");
        // The rewrite of nginx.conf.example: a platform's own list first.
        if (constexpr std::string_view kLists = "3/client/"; path.starts_with(kLists)) {
            const std::string client = path.substr(kLists.size());
            const std::string arch = req.get_param_value("arch");
            if (publish::IsPlatformWord(arch) && IsPlainRelativePath(client) &&
                IsFile(tree_ / PathFromUtf8(publish::PlatformDocumentPath(client, arch))))
                path = publish::PlatformDocumentPath(client, arch);
        }
        const fs::path file = tree_ / PathFromUtf8(path);
        if (!IsPlainRelativePath(path) || !IsFile(file)) {
            res.status = 404;
            return res.set_content(document ? R"({"error":"not found"})" : "no such file\n",
                                   document ? "application/json" : "text/plain");
        }
        std::error_code ec;
        const uint64_t size = fs::file_size(file, ec);
        res.set_header("Accept-Ranges", "bytes");
        if (req.has_header("Range") && !SatisfiableRange(req.get_header_value("Range"), size)) {
            res.status = 416;
            res.set_header("Content-Range", "bytes */" + std::to_string(size));
            return;
        }
        // The library answers a range itself (206 and Content-Range),
        // asking for the blocks from its offset.
        auto in = std::make_shared<std::ifstream>(file, std::ios::binary);
        // Read once per request: a later Throttle affects new requests, not this transfer.
        const int64_t rate = RateOf(path);
        res.set_content_provider(
            size, document ? "application/json" : "application/octet-stream",
            [this, in, rate](size_t offset, size_t length, httplib::DataSink& sink) {
                if (stopping_) return false;
                std::string block(std::min(length, kBlock), '\0');
                // A read that hit the end leaves the stream failed, and seekg would then do
                // nothing.
                in->clear();
                in->seekg(static_cast<std::streamoff>(offset));
                in->read(block.data(), static_cast<std::streamsize>(block.size()));
                const auto got = static_cast<size_t>(in->gcount());
                // Nothing left to read although bytes are still owed, for instance because the
                // file shrank; false breaks off the transfer.
                if (got == 0) return false;
                // The pause is the time the block should take: 65536 bytes at 131072 per second
                // wait 500000 microseconds.
                if (rate > 0)
                    std::this_thread::sleep_for(
                        std::chrono::microseconds(static_cast<int64_t>(got) * 1'000'000 / rate));
                return sink.write(block.data(), got);
            });
    });
}

}  // namespace tarnholt::devnet
