// The "deflate" variants: a zlib stream (RFC 1950, level 6) of a file, listed
// under "versions" so the launcher fetches fewer bytes and inflates them.
//
// The rule: a client file gets one when it is at least 4 KiB, smaller than
// 5 MiB, and its zlib stream is at least 10 % smaller than the file. Files of
// 5 MiB and more go as they are, because the launcher resumes an interrupted
// transfer only for those and only when it fetches the file itself. A
// launcher build gets one on the same 10 % saving whatever its size: the
// self-update never resumes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "base/error.h"
#include "content_store.h"
#include "model/cdn.h"
#include "publish_cache.h"

namespace tarnholt::publish {

inline constexpr int64_t kVariantMinSize = 4 * 1024;
inline constexpr int64_t kResumableSize = 5 * 1024 * 1024;

enum class VariantRule { kClientFile, kLauncherBuild };

// Whether a file of `size` bytes whose zlib stream has `packed_size` bytes
// gets a variant.
bool WantsVariant(VariantRule rule, int64_t size, int64_t packed_size);
// Whether the rule lets a file of `size` bytes be compressed at all.
bool MayHaveVariant(VariantRule rule, int64_t size);

class VariantMaker {
public:
    VariantMaker(ContentStore& store, PublishCache& cache, std::string base)
        : store_(store), cache_(cache), base_(std::move(base)) {}

    // The variant of the file `disk` (MD5 and size in `digest`), listed at
    // `path`, or nullopt when the rule gives it none.
    Result<std::optional<model::CdnFile>> Make(VariantRule rule, const std::string& path,
                                               const std::filesystem::path& disk,
                                               const FileDigest& digest);

private:
    ContentStore& store_;
    PublishCache& cache_;
    std::string base_;
};

}  // namespace tarnholt::publish
