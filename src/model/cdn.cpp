#include "model/cdn.h"

namespace tarnholt::model {

CdnFileList CdnFileList::Flatten() const {
    std::vector<CdnFile> out;
    out.reserve(files_.size());
    for (const CdnFile& f : files_) {
        if (f.Contents.empty()) {
            out.push_back(f);
            continue;
        }
        const std::string_view base = ArchiveFolder(f.Path);
        for (const CdnFile& member : f.Contents) {
            CdnFile copy = member;
            copy.Path = std::string(base) + "/" + member.Path;
            out.push_back(std::move(copy));
        }
    }
    return CdnFileList(std::move(out));
}

std::optional<CdnFile> CdnFileList::GetFile(std::string_view path) const {
    for (const CdnFile& f : files_) {
        if (f.Path == path) return f;
    }
    return std::nullopt;
}

}  // namespace tarnholt::model
