#include "app/client/unzip.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstddef>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <system_error>
#include <vector>

#include "base/path.h"
#include "logger/logger.h"
#include "platform/zip_reader.h"

namespace tarnholt::client {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kCopyBlock = 256 * 1024;
constexpr unsigned kDestinationMode = 0755;
// Windows takes "/" and "\" alike as separators and puts drives before paths.
constexpr bool kWindowsPaths = fs::path::preferred_separator == '\\';
constexpr char kSeparator = kWindowsPaths ? '\\' : '/';

Error IllegalPath(const std::string& target) {
    return Error("illegal file path: " + target, ErrorKind::kInvalid);
}

std::string LastErrorText() {
    int code = errno;
    if (code == 0) return "unknown error";
    return std::generic_category().message(code);
}

// Go's path.Clean over `sep`-separated text that has no drive in front.
std::string CleanLexical(std::string_view path, char sep) {
    bool rooted = !path.empty() && path.front() == sep;
    std::vector<std::string_view> kept;
    std::size_t climbs = 0;  // leading ".." of a relative path, which nothing can take back
    while (!path.empty()) {
        std::size_t end = std::min(path.find(sep), path.size());
        std::string_view element = path.substr(0, end);
        path.remove_prefix(std::min(end + 1, path.size()));
        if (element.empty() || element == ".") continue;
        if (element == "..") {
            if (kept.size() > climbs) {
                kept.pop_back();
            } else if (!rooted) {
                kept.push_back(element);
                ++climbs;
            }
            continue;
        }
        kept.push_back(element);
    }
    std::string out = rooted ? std::string(1, sep) : std::string();
    for (std::size_t i = 0; i < kept.size(); ++i) {
        if (i > 0) out += sep;
        out += kept[i];
    }
    return out.empty() ? "." : out;
}

bool HasDriveLetter(std::string_view path) {
    return path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':';
}

// "C:" or "\\host\share" in front of a Windows path, with "\" separators.
std::size_t VolumeLength(std::string_view path) {
    if (HasDriveLetter(path)) return 2;
    if (path.size() < 5 || path[0] != '\\' || path[1] != '\\' || path[2] == '\\' || path[2] == '.')
        return 0;
    std::size_t host = path.find('\\', 2);
    if (host == std::string_view::npos || host + 1 >= path.size() || path[host + 1] == '\\')
        return 0;
    return std::min(path.find('\\', host + 1), path.size());
}

// Go's filepath.Clean on this system.
std::string CleanPath(std::string path) {
    if constexpr (kWindowsPaths) {
        std::replace(path.begin(), path.end(), '/', '\\');
        std::size_t volume = VolumeLength(path);
        return path.substr(0, volume) + CleanLexical(std::string_view(path).substr(volume), '\\');
    }
    return CleanLexical(path, '/');
}

bool IsRootedName(std::string_view name) {
    if (name.empty()) return false;
    if (name.front() == '/') return true;
    if constexpr (kWindowsPaths) return name.front() == '\\' || HasDriveLetter(name);
    return false;
}

// Whether `name` would leave the destination where "\" separates too, so an
// archive is refused alike on every system.
bool LeavesOnWindows(std::string name) {
    std::replace(name.begin(), name.end(), '\\', '/');
    if (name.starts_with('/') || HasDriveLetter(name)) return true;
    std::string clean = CleanLexical(name, '/');
    return clean == "." || clean == ".." || clean.starts_with("../");
}

// Where entry `name` lands: the destination joined with the name as Go's
// filepath.Join does it. Anything not strictly below the destination is
// refused; an absolute name is its own target, so the error shows where it
// pointed.
Result<std::string> TargetOf(const std::string& clean_destination, const std::string& name) {
    if (IsRootedName(name)) return Fail(IllegalPath(CleanPath(name)));
    std::string target = CleanPath(clean_destination + kSeparator + name);
    if (!target.starts_with(clean_destination + kSeparator) || LeavesOnWindows(name))
        return Fail(IllegalPath(target));
    return target;
}

// Catches symbolic links already on disk below the destination that would
// carry an entry out of it. The test and the write are separate steps: a link
// planted in between by someone racing the extraction is not caught.
class LinkGuard {
public:
    explicit LinkGuard(const fs::path& destination) {
        std::error_code ec;
        root_ = fs::weakly_canonical(destination, ec);
        if (ec) root_ = destination.lexically_normal();
    }

    Status Check(const fs::path& path, const std::string& target) const {
        std::error_code ec;
        fs::path real = fs::weakly_canonical(path, ec);
        if (ec) return Fail(Errorf("resolve {}: {}", target, ec.message()));
        fs::path relative = real.lexically_relative(root_);
        if (relative.empty() || *relative.begin() == "..") return Fail(IllegalPath(target));
        return {};
    }

private:
    fs::path root_;
};

// Like os.MkdirAll: missing folders get `mode` less the umask, existing ones
// stay as they are. Failures show up when a file is created in them.
void MakeFolders(const fs::path& folder, unsigned mode) {
    std::error_code ec;
    std::vector<fs::path> missing;
    for (fs::path p = folder; !p.empty(); p = p.parent_path()) {
        if (fs::exists(fs::status(p, ec))) break;
        missing.push_back(p);
        if (p == p.parent_path()) break;
    }
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        bool made = fs::create_directory(*it, ec);
        if (ec) return;
        // A new folder has 0777 less the umask; taking away what `mode` lacks
        // leaves `mode` less the umask.
        if (made) fs::permissions(*it, fs::perms(~mode & 0777), fs::perm_options::remove, ec);
    }
}

// Folders made for a file take the file's bits, but a folder that its owner
// cannot enter and write, or that readers cannot search, would make the file
// impossible to create or reach.
unsigned FolderModeFor(unsigned file_mode) {
    return file_mode | 0700 | ((file_mode & 0044) >> 2);
}

// A new file has 0666 less the umask, which shows the umask for reading and
// writing; execution, where the entry asks for it, follows reading.
void ApplyFileMode(const fs::path& path, unsigned mode) {
    std::error_code ec;
    auto created = static_cast<unsigned>(fs::status(path, ec).permissions()) & 0777;
    if (ec) return;
    unsigned wanted = mode & ((created & 0666) | ((created & 0444) >> 2));
    if (wanted != created) fs::permissions(path, fs::perms(wanted), fs::perm_options::replace, ec);
}

Status WriteEntry(platform::ZipEntryReader& entry, const fs::path& path, const std::string& target,
                  unsigned mode, std::vector<std::byte>& buffer) {
    std::error_code ec;
    // A link in the file's place would take the content wherever it points;
    // the archive says a plain file belongs here.
    if (fs::is_symlink(fs::symlink_status(path, ec))) {
        fs::remove(path, ec);
        if (fs::is_symlink(fs::symlink_status(path, ec))) return Fail(IllegalPath(target));
    }
    bool fresh = !fs::exists(fs::symlink_status(path, ec));

    std::filebuf file;
    file.pubsetbuf(nullptr, 0);  // blocks are large already
    errno = 0;
    if (!file.open(path, std::ios::out | std::ios::binary | std::ios::trunc))
        return Fail(Errorf("open {}: {}", target, LastErrorText()));
    // An existing file keeps its bits, as with os.OpenFile.
    if (fresh) ApplyFileMode(path, mode);

    for (;;) {
        TARNHOLT_ASSIGN_OR_RETURN(const std::size_t got, entry.Read(buffer));
        if (got == 0) break;
        auto size = static_cast<std::streamsize>(got);
        errno = 0;
        if (file.sputn(reinterpret_cast<const char*>(buffer.data()), size) != size)
            return Fail(Errorf("write {}: {}", target, LastErrorText()));
    }
    errno = 0;
    if (!file.close()) return Fail(Errorf("close {}: {}", target, LastErrorText()));
    return entry.Close();
}

Status Extract(const std::string& archive, const std::string& destination) {
    TLOG("Extracting {} to {}", archive, destination);
    TARNHOLT_ASSIGN_OR_RETURN(platform::ZipReader reader, platform::ZipReader::Open(archive));
    MakeFolders(PathFromUtf8(destination), kDestinationMode);

    const std::string clean_destination = CleanPath(destination);
    const LinkGuard guard(PathFromUtf8(clean_destination));
    std::vector<std::byte> buffer(kCopyBlock);
    const std::vector<platform::ZipEntryInfo>& entries = reader.Entries();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const platform::ZipEntryInfo& info = entries[i];
        TARNHOLT_ASSIGN_OR_RETURN(platform::ZipEntryReader entry, reader.OpenEntry(i));
        TARNHOLT_ASSIGN_OR_RETURN(const std::string target, TargetOf(clean_destination, info.name));
        fs::path path = PathFromUtf8(target);

        if (info.is_directory) {
            TARNHOLT_RETURN_IF_ERROR(guard.Check(path, target));
            MakeFolders(path, info.mode);
            continue;
        }
        TARNHOLT_RETURN_IF_ERROR(guard.Check(path.parent_path(), target));
        MakeFolders(path.parent_path(), FolderModeFor(info.mode));
        TARNHOLT_RETURN_IF_ERROR(WriteEntry(entry, path, target, info.mode, buffer));
    }
    reader.Close();
    return {};
}

}  // namespace

Status Unzip(const std::string& archive, const std::string& destination) {
    try {
        return Extract(archive, destination);
    } catch (const std::exception& e) {
        return Fail(Errorf("extract {}: {}", archive, e.what()));
    }
}

Status UnzipAndRemove(const std::string& archive, const std::string& destination) {
    TARNHOLT_RETURN_IF_ERROR(Unzip(archive, destination), "extract {} error: {}", archive);
    try {
        std::error_code ec;
        bool removed = fs::remove(PathFromUtf8(archive), ec);
        if (!removed && !ec) ec = std::make_error_code(std::errc::no_such_file_or_directory);
        if (ec) return Fail(Errorf("remove {}: {}", archive, ec.message()));
        return {};
    } catch (const std::exception& e) {
        return Fail(Errorf("remove {}: {}", archive, e.what()));
    }
}

}  // namespace tarnholt::client
