#include <algorithm>
#include <filesystem>
#include <system_error>

#include "base/path.h"
#include "glob/glob.h"

namespace tarnholt::glob {

namespace fs = std::filesystem;

Result<std::vector<std::string>> ListFiles(const std::string& baseDir, std::string_view pattern) {
    if (!ValidatePattern(pattern))
        return Fail(Errorf("invalid glob pattern \"{}\"", pattern).message(), ErrorKind::Invalid);
    std::vector<std::string> found;
    try {
        fs::path base = PathFromUtf8(baseDir);
        std::error_code ec;
        if (!fs::is_directory(base, ec)) return found;
        fs::recursive_directory_iterator it(base, fs::directory_options::skip_permission_denied, ec);
        if (ec) return Fail(Errorf("list {}: {}", baseDir, ec.message()).message(), ErrorKind::Io);
        for (; it != fs::recursive_directory_iterator(); it.increment(ec)) {
            if (ec) break;
            std::error_code typeEc;
            if (!it->is_regular_file(typeEc)) continue;
            std::u8string rel = it->path().lexically_relative(base).generic_u8string();
            std::string relText(rel.begin(), rel.end());
            if (Match(pattern, relText)) found.push_back(std::move(relText));
        }
        if (ec) return Fail(Errorf("list {}: {}", baseDir, ec.message()).message(), ErrorKind::Io);
    } catch (const std::exception& e) {
        return Fail(Errorf("list {}: {}", baseDir, e.what()).message(), ErrorKind::Io);
    }
    std::sort(found.begin(), found.end());
    return found;
}

}  // namespace tarnholt::glob
