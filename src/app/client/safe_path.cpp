#include "app/client/safe_path.h"

#include <cctype>

namespace tarnholt::client {

bool IsSafeRelativePath(std::string_view path) {
    if (path.empty()) return true;
    // Windows reads both slashes as separators, so both count here.
    if (path.front() == '/' || path.front() == '\\') return false;
    if (path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0])))
        return false;
    int depth = 0;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find_first_of("/\\", start);
        if (end == std::string_view::npos) end = path.size();
        std::string_view element = path.substr(start, end - start);
        if (element == "..") {
            if (--depth < 0) return false;
        } else if (!element.empty() && element != ".") {
            ++depth;
        }
        start = end + 1;
    }
    return true;
}

Status CheckListedPath(std::string_view path) {
    if (!IsSafeRelativePath(path)) return Fail(Errorf("unsafe path {} in cdn file list", path));
    return {};
}

Status CheckListedPaths(const model::CdnFileList& list) {
    for (const model::CdnFile& f : list) {
        TARNHOLT_RETURN_IF_ERROR(CheckListedPath(f.path));
    }
    // Members land under their archive's folder, so the joined path is what
    // must stay inside; joined one by one rather than copying the whole list.
    std::string joined;
    for (const model::CdnFile& f : list) {
        for (const model::CdnFile& member : f.contents) {
            joined.assign(model::ArchiveFolder(f.path)).append("/").append(member.path);
            TARNHOLT_RETURN_IF_ERROR(CheckListedPath(joined));
        }
    }
    return {};
}

}  // namespace tarnholt::client
