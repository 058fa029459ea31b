// The file lists of every client: each source item stored under its MD5 and
// listed with its size, MD5, address and "deflate" variant; a packed folder
// as its archive with "contents" (each member stored and listed alone) when
// the launcher is to unpack it next to itself. Two kinds of archive carry no
// contents because they are unpacked by rules of their own: the version's
// assets archive (VERSION/assets.zip) and the manifest's "unzip" sources.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "base/error.h"
#include "content_store.h"
#include "deflate_variant.h"
#include "manifest_check.h"
#include "model/cdn.h"
#include "publish_cache.h"
#include "source_tree.h"

namespace tarnholt::publish {

struct ClientDocuments {
    // Every platform's files under "arch_files".
    model::ClientCdnResponse combined;
    // Platform key -> the common files and that platform's only.
    std::map<std::string, model::ClientCdnResponse> per_platform;
};

// Where a publish stands: source items stored out of all of them, and the
// bytes written to the tree so far. Reported after each item.
struct PublishProgress {
    size_t done = 0;
    size_t total = 0;
    int64_t bytes_written = 0;
};
using ProgressFn = std::function<void(const PublishProgress&)>;

class FileListBuilder {
public:
    FileListBuilder(ContentStore& store, PublishCache& cache, std::string base)
        : store_(store), cache_(cache), base_(std::move(base)), variants_(store, cache, base_) {}

    // Stores every item's bytes; gives the documents by client name.
    // `progress`, when set, hears after each item.
    Result<std::map<std::string, ClientDocuments>> Build(
        const SourceTree& tree, const std::map<std::string, ManifestFacts>& facts,
        const ProgressFn& progress = {});

private:
    struct Prepared {
        model::CdnFile entry;                 // without contents
        std::vector<model::CdnFile> members;  // a packed folder's, when listed
    };

    Result<model::CdnFile> StoreFile(const std::string& path, const std::filesystem::path& disk);
    Result<Prepared> Prepare(const SourceItem& item, bool list_members);

    ContentStore& store_;
    PublishCache& cache_;
    std::string base_;
    VariantMaker variants_;
};

// Whether `client` unpacks the archive `item` by a rule of its own on
// `platform` (every platform for a common item).
bool UnpackedByItsOwnRule(const SourceItem& item, const ClientSource& client,
                          const ManifestFacts& facts);

}  // namespace tarnholt::publish
