/*
 * Stores each launcher build and lists it in the order given, digesting it once for both the copy
 * and the variant; the first failure ends the whole document.
 */
#include "launcher_document.h"

namespace tarnholt::publish {

Result<std::vector<model::CdnFile>> BuildLauncherDocument(const std::vector<LauncherSource>& builds,
                                                          ContentStore& store,
                                                          VariantMaker& variants,
                                                          const std::string& base) {
    // No builds give an empty list, not an error.
    std::vector<model::CdnFile> document;
    for (const LauncherSource& build : builds) {
        TARNHOLT_ASSIGN_OR_RETURN(auto digest, DigestFile(build.disk));
        TARNHOLT_ASSIGN_OR_RETURN(auto stored, store.PutFile(build.disk, digest));
        model::CdnFile entry;
        // The platform pointer must be set: the entry's path is made from its key and launcher
        // name.
        entry.path = LauncherEntryPath(*build.platform);
        entry.size = stored.size;
        entry.md5 = stored.md5;
        entry.url = base + "/" + stored.path;
        TARNHOLT_ASSIGN_OR_RETURN(auto variant, variants.Make(VariantRule::kLauncherBuild,
                                                              entry.path, build.disk, digest));
        // The variant carries the same path as its entry and differs in size, MD5 and address.
        if (variant) entry.versions["deflate"] = std::move(*variant);
        document.push_back(std::move(entry));
    }
    return document;
}

}  // namespace tarnholt::publish
