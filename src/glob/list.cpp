// Listing follows v4's Glob with files only: directories reached through
// symlinks are walked too, and an unreadable directory is left out rather than
// failing the listing.
#include <algorithm>
#include <exception>
#include <filesystem>
#include <optional>
#include <system_error>

#include "base/path.h"
#include "glob/glob.h"
#include "glob/matcher.h"

namespace tarnholt::glob {
namespace {

namespace fs = std::filesystem;

struct Start {
    std::string dir;   // unescaped, "" for the base itself
    std::string rest;  // the pattern after it
};

// The literal directories a pattern begins with, so the walk can start below
// them; nullopt when no relative path can match them ("/x", "./x", "a//b*").
std::optional<Start> LiteralStart(std::string_view pattern) {
    auto [base, rest] = SplitPattern(pattern);
    if (base == "." && rest == pattern) return Start{"", std::move(rest)};
    std::string dir;
    for (std::size_t i = 0; i < base.size(); ++i) {
        if (base[i] == '\\' && i + 1 < base.size()) ++i;
        dir += base[i];
    }
    for (std::size_t from = 0;;) {
        const std::size_t slash = dir.find('/', from);
        const std::string_view part = std::string_view(dir).substr(from, slash - from);
        if (part.empty() || part == "." || part == "..") return std::nullopt;
        if (slash == std::string::npos) break;
        from = slash + 1;
    }
    return Start{std::move(dir), std::move(rest)};
}

class Lister {
public:
    Lister(std::string_view pattern, bool descend, std::vector<std::string>& found)
        : pattern_(pattern), descend_(descend), found_(found) {}

    // `real` is dir's canonical path; `rel` ends in "/" unless empty.
    void Visit(const fs::path& dir, const fs::path& real, std::string& rel) {
        std::error_code ec;
        fs::directory_iterator it(dir, fs::directory_options::skip_permission_denied, ec);
        if (ec) return;
        walking_.push_back(real);
        const std::size_t rel_size = rel.size();
        for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
            const fs::directory_entry& entry = *it;
            std::error_code status_ec;
            const fs::file_status status = entry.status(status_ec);  // through symlinks
            rel.resize(rel_size);
            rel += PathToUtf8(entry.path().filename());
            if (fs::is_regular_file(status)) {
                if (MatchValidated(pattern_, rel, MatchMode::kFile)) found_.push_back(rel);
            } else if (descend_ && fs::is_directory(status)) {
                std::error_code real_ec;
                const fs::path child_real = entry.is_symlink(real_ec)
                                                ? fs::canonical(entry.path(), real_ec)
                                                : real / entry.path().filename();
                // A link back to a directory being walked would never end.
                if (real_ec ||
                    std::find(walking_.begin(), walking_.end(), child_real) != walking_.end())
                    continue;
                rel += '/';
                Visit(entry.path(), child_real, rel);
            }
        }
        rel.resize(rel_size);
        walking_.pop_back();
    }

private:
    std::string_view pattern_;
    bool descend_;
    std::vector<std::string>& found_;
    std::vector<fs::path> walking_;
};

}  // namespace

Result<std::vector<std::string>> ListFiles(const std::string& base_dir, std::string_view pattern) {
    if (!ValidatePattern(pattern))
        return Fail(Errorf("invalid glob pattern \"{}\"", pattern).Message(), ErrorKind::kInvalid);
    std::vector<std::string> found;
    try {
        const std::optional<Start> start = LiteralStart(pattern);
        if (!start) return found;
        fs::path dir = PathFromUtf8(base_dir);
        std::string rel;
        if (!start->dir.empty()) {
            dir /= PathFromUtf8(start->dir);
            rel = start->dir + '/';
        }
        std::error_code ec;
        if (!fs::is_directory(dir, ec)) return found;
        fs::path real = fs::canonical(dir, ec);
        if (ec) real = dir;
        // Only a "/" or a "**" in the pattern can reach below the start.
        const bool descend = start->rest.find('/') != std::string::npos ||
                             start->rest.find("**") != std::string::npos;
        Lister(pattern, descend, found).Visit(dir, real, rel);
    } catch (const std::exception& e) {
        return Fail(Errorf("list {}: {}", base_dir, e.what()).Message(), ErrorKind::kIo);
    }
    std::sort(found.begin(), found.end());
    return found;
}

}  // namespace tarnholt::glob
