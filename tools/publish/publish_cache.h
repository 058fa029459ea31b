// What a publish remembers for the next one in the tree (.publish-cache.json):
// the zlib size of each file it compressed and the archive each packed folder
// gave, so an unchanged source is neither compressed nor packed again. Only a
// shortcut: a missing or unreadable cache costs time, never correctness, and
// every remembered address is checked before it is used.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

#include "base/error.h"
#include "json/json.h"

namespace tarnholt::publish {

struct CachedFile {
    std::string md5;   // empty: not kept (the saving was too small)
    int64_t size = 0;  // bytes (for a zlib stream: compressed)

    static constexpr auto JsonFields() {
        return std::make_tuple(json::Field("md5", &CachedFile::md5),
                               json::Field("size", &CachedFile::size));
    }
};

struct PublishCache {
    std::map<std::string, CachedFile> deflate;   // file MD5 -> its zlib stream
    std::map<std::string, CachedFile> archives;  // folder listing key -> the archive

    static constexpr auto JsonFields() {
        return std::make_tuple(json::Field("deflate", &PublishCache::deflate),
                               json::Field("archives", &PublishCache::archives));
    }

    static PublishCache Load(const std::filesystem::path& file);
    Status Save(const std::filesystem::path& file) const;
};

}  // namespace tarnholt::publish
