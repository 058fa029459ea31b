#include "launcher_document.h"

namespace tarnholt::publish {

Result<std::vector<model::CdnFile>> BuildLauncherDocument(const std::vector<LauncherSource>& builds,
                                                          ContentStore& store,
                                                          VariantMaker& variants,
                                                          const std::string& base) {
    std::vector<model::CdnFile> document;
    for (const LauncherSource& build : builds) {
        auto digest = DigestFile(build.disk);
        if (!digest) return Fail(digest.error());
        auto stored = store.PutFile(build.disk, *digest);
        if (!stored) return Fail(stored.error());
        model::CdnFile entry;
        entry.path = LauncherEntryPath(*build.platform);
        entry.size = stored->size;
        entry.md5 = stored->md5;
        entry.url = base + "/" + stored->path;
        auto variant = variants.Make(VariantRule::kLauncherBuild, entry.path, build.disk, *digest);
        if (!variant) return Fail(variant.error());
        if (*variant) entry.versions["deflate"] = std::move(**variant);
        document.push_back(std::move(entry));
    }
    return document;
}

}  // namespace tarnholt::publish
