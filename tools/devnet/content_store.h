// The content delivery service's files: written once to the data folder with
// their records (size, MD5, address, a zlib variant, an archive's members),
// then served with range requests, and at a set speed where one is asked for.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "model/cdn.h"
#include "zip_archive.h"

namespace httplib {
class Server;
}

namespace tarnholt::devnet {

class ContentStore {
  public:
    // Files live below `root`; their addresses below `urlBase`
    // ("http://127.0.0.1:PORT/cdn").
    ContentStore(std::filesystem::path root, std::string urlBase);

    // `path` is the file-list path ("vale/libs/core.jar").
    Result<model::CdnFile> Publish(const std::string& path, std::string_view bytes);
    // With a "deflate" variant: the same bytes as a zlib stream.
    Result<model::CdnFile> PublishCompressed(const std::string& path, std::string_view bytes);
    // An archive whose record lists its members; each member can also be
    // fetched alone at the archive's folder plus its name.
    Result<model::CdnFile> PublishArchive(const std::string& path,
                                          const std::vector<ZipMember>& members);
    // A copy of the file at `source` with `suffix` appended.
    Result<model::CdnFile> PublishCopy(const std::string& path, const std::filesystem::path& source,
                                       std::string_view suffix);

    // The file at `path` goes out at about `bytesPerSecond`.
    void Throttle(const std::string& path, int64_t bytesPerSecond);

    // GET {prefix}/files/PATH and {prefix}/deflate/PATH.
    void Routes(httplib::Server& server, const std::string& prefix);
    // Transfers under way end at their next block.
    void Stop() { stopping_ = true; }

  private:
    std::filesystem::path diskPath(std::string_view kind, std::string_view path) const;
    std::string url(std::string_view kind, std::string_view path) const;
    Status write(std::string_view kind, const std::string& path, std::string_view bytes);
    int64_t rateOf(const std::string& path) const;

    std::filesystem::path root_;
    std::string urlBase_;
    mutable std::mutex mu_;
    std::map<std::string, int64_t> rates_;
    std::atomic<bool> stopping_{false};
};

// True when `path` is a relative "/"-separated path that stays inside.
bool IsPlainRelativePath(std::string_view path);

}  // namespace tarnholt::devnet
