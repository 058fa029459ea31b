/*
 * Turns a stored file into its compressed counterpart when the saving is worth a second download
 * address. Make applies the size limits first, then asks the cache by the file's MD5, and reads
 * and compresses only when neither settles the matter. Both outcomes go back into the cache, so a
 * file that shrank too little is not compressed again.
 */
#include "deflate_variant.h"

#include <zlib.h>

#include "base/path.h"
#include "base/read_file.h"
#include "tree_layout.h"

namespace tarnholt::publish {
namespace {

Result<std::string> ZlibCompress(std::string_view bytes, const std::string& name) {
    // compressBound gives the worst case, so data that does not shrink still fits the buffer.
    uLongf size = compressBound(static_cast<uLong>(bytes.size()));
    std::string out(size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                  reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uLong>(bytes.size()),
                  6) != Z_OK)
        return Fail(Errorf("cannot compress {} with zlib", name));
    // compress2 has put the real length into size; without the cut the unused zeros would be
    // stored too.
    out.resize(size);
    return out;
}

}  // namespace

// Only client files have the upper limit: at exactly 5 MiB they get none, a launcher build still
// may.
bool MayHaveVariant(VariantRule rule, int64_t size) {
    if (size < kVariantMinSize) return false;
    return rule == VariantRule::kLauncherBuild || size < kResumableSize;
}

// For 10000 bytes, 9000 packed passes (90000 <= 90000) and 9001 does not.
bool WantsVariant(VariantRule rule, int64_t size, int64_t packed_size) {
    // At least 10 % smaller, in integers: packed <= 0.9 * size.
    return MayHaveVariant(rule, size) && packed_size * 10 <= size * 9;
}

Result<std::optional<model::CdnFile>> VariantMaker::Make(VariantRule rule, const std::string& path,
                                                         const std::filesystem::path& disk,
                                                         const FileDigest& digest) {
    if (!MayHaveVariant(rule, digest.size)) return std::nullopt;
    auto remembered = cache_.deflate.find(digest.md5);
    std::optional<StoredFile> stored;
    if (remembered != cache_.deflate.end()) {
        const CachedFile& c = remembered->second;
        if (!WantsVariant(rule, digest.size, c.size)) return std::nullopt;
        // The cache can outlast the stored file, in which case the file is compressed again below.
        if (!c.md5.empty() && store_.Has(c.md5, c.size)) {
            stored = StoredFile{c.md5, c.size, ""};
            stored->path = ContentPath(c.md5);
        }
    }
    if (!stored) {
        const std::string name = PathToUtf8(disk);
        auto bytes = ReadWholeFile(name);
        if (!bytes) return Fail(Errorf("cannot read {}: {}", name, bytes.error().Message()));
        TARNHOLT_ASSIGN_OR_RETURN(auto packed, ZlibCompress(*bytes, name));
        const auto packed_size = static_cast<int64_t>(packed.size());
        if (!WantsVariant(rule, digest.size, packed_size)) {
            cache_.deflate[digest.md5] = {"", packed_size};
            return std::nullopt;
        }
        TARNHOLT_ASSIGN_OR_RETURN(auto put, store_.PutBytes(packed));
        stored = put;
        cache_.deflate[digest.md5] = {put.md5, put.size};
    }
    model::CdnFile variant;
    variant.path = path;
    variant.size = stored->size;
    variant.md5 = stored->md5;
    variant.url = base_ + "/" + stored->path;
    return variant;
}

}  // namespace tarnholt::publish
