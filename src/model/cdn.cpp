/*
 * Expands archive records into their members' full paths and looks records up by path; both
 * methods return copies and leave the list itself unchanged.
 */
#include "model/cdn.h"

namespace tarnholt::model {

CdnFileList CdnFileList::Flatten() const {
    std::vector<CdnFile> out;
    out.reserve(files_.size());
    for (const CdnFile& f : files_) {
        if (f.contents.empty()) {
            out.push_back(f);
            continue;
        }
        // Member "a.jar" of "mods/x.zip" becomes "mods/x/a.jar"; the archive's own record is
        // dropped.
        const std::string_view base = ArchiveFolder(f.path);
        for (const CdnFile& member : f.contents) {
            CdnFile copy = member;
            copy.path = std::string(base) + "/" + member.path;
            out.push_back(std::move(copy));
        }
    }
    return CdnFileList(std::move(out));
}

std::optional<CdnFile> CdnFileList::GetFile(std::string_view path) const {
    for (const CdnFile& f : files_) {
        if (f.path == path) return f;
    }
    return std::nullopt;
}

}  // namespace tarnholt::model
