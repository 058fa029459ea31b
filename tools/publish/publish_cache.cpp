/*
 * Reads the publish cache from its JSON file and writes it back, leaving the file alone when its
 * text would be the same.
 */
#include "publish_cache.h"

#include "base/path.h"
#include "base/read_file.h"
#include "platform/atomic_file.h"

namespace tarnholt::publish {

PublishCache PublishCache::Load(const std::filesystem::path& file) {
    PublishCache cache;
    auto text = ReadWholeFile(PathToUtf8(file));
    // A failed decode may have filled part of `cache`, so a fresh one is returned.
    if (!text || !json::Unmarshal(*text, cache)) return PublishCache{};
    return cache;
}

Status PublishCache::Save(const std::filesystem::path& file) const {
    TARNHOLT_ASSIGN_OR_RETURN(auto text, json::MarshalIndent(*this));
    if (auto kept = ReadWholeFile(PathToUtf8(file)); kept && *kept == text) return {};
    return platform::WriteFileAtomic(PathToUtf8(file), text);
}

}  // namespace tarnholt::publish
