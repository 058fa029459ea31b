/*
 * Turns a source folder into a SourceTree: it decodes publish.json, walks what lies beside it and
 * notes for each file or packed folder which clients' lists will carry it. The description is read
 * first, because the Scanner needs the client list to place a path. Folders starting with "@" are
 * walked with that first element dropped and their platform noted, while the launcher folder is
 * read apart. The items are then sorted and checked against each other. The first problem met ends
 * the read with an error.
 */
#include "source_tree.h"

#include <algorithm>
#include <map>
#include <set>

#include "app/client/safe_path.h"
#include "base/path.h"
#include "base/read_file.h"
#include "json/json.h"
#include "sorted_listing.h"

namespace tarnholt::publish {
namespace {

namespace fs = std::filesystem;

struct ClientDescription {
    std::string version;
    std::string jre;
    static constexpr auto JsonFields() {
        return std::make_tuple(json::Field("version", &ClientDescription::version),
                               json::Field("jre", &ClientDescription::jre));
    }
};

// The map hands the clients over in name order, which is the order SourceTree promises for its own
// list.
struct Description {
    std::map<std::string, ClientDescription> clients;
    static constexpr auto JsonFields() {
        return std::make_tuple(json::Field("clients", &Description::clients));
    }
};

// One folder name that stays where it is put on every system.
bool IsPlainName(std::string_view name) {
    // Separators would make the name several path elements, and ":" has a meaning of its own in
    // Windows paths.
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of("/\\:") == std::string_view::npos;
}

Result<std::vector<ClientSource>> ReadDescription(const fs::path& root) {
    const std::string file = PathToUtf8(root / std::string(kDescriptionFile));
    auto text = ReadWholeFile(file);
    if (!text) {
        if (text.error().Is(ErrorKind::kNotFound))
            return Fail(
                Errorf("{} is missing: it names the clients to publish with their "
                       "version and runtime",
                       file));
        return Fail(Errorf("cannot read {}: {}", file, text.error().Message()));
    }
    Description d;
    if (auto decoded = json::Unmarshal(*text, d); !decoded)
        return Fail(Errorf("{} is not valid: {}", file, decoded.error().Message()));
    if (d.clients.empty()) return Fail(Errorf("{} names no client under \"clients\"", file));

    std::vector<ClientSource> clients;
    std::set<std::string> names;
    // All names are gathered before any version is looked at, so a version is also compared with
    // clients that come later. With clients "a" (version "b") and "b", the folder b would be both
    // a version folder and a client folder; this is refused while "a" is handled.
    for (const auto& [name, c] : d.clients) names.insert(name);
    for (const auto& [name, c] : d.clients) {
        // ReadSourceTree gives these root names another meaning, so a client called "launcher" or
        // "@x" could never have its folder walked as a client's.
        if (!IsPlainName(name) || name.starts_with("@") || name == "launcher" ||
            name == kDescriptionFile)
            return Fail(Errorf("{}: \"{}\" cannot be a client folder name", file, name));
        if (c.version.empty()) return Fail(Errorf("{}: client {} has no \"version\"", file, name));
        if (!IsPlainName(c.version) || names.contains(c.version) || c.version == "launcher" ||
            c.version.starts_with("@"))
            return Fail(
                Errorf("{}: the version \"{}\" of client {} cannot be a folder name of its "
                       "own",
                       file, c.version, name));
        // An empty text is found in every path, so a client without a "jre" would claim each file
        // that lies in no client or version folder.
        if (c.jre.empty())
            return Fail(Errorf("{}: client {} has no \"jre\" (the name its runtime's paths hold)",
                               file, name));
        clients.push_back({name, c.version, c.jre});
    }
    return clients;
}

// Collects items over any number of Walk and Visit calls, until Take moves them out. It keeps a
// reference to the client list, which must outlive it and stay unchanged meanwhile.
class Scanner {
public:
    explicit Scanner(const std::vector<ClientSource>& clients) : clients_(clients) {}

    // Walks `folder`, whose files land at `prefix` + their relative path.
    Status Walk(const fs::path& folder, const std::string& prefix, const std::string& platform) {
        std::error_code ec;
        TARNHOLT_ASSIGN_OR_RETURN(auto listed, SortedListing(folder));
        for (const fs::path& child : listed) {
            const std::string name = PathToUtf8(child.filename());
            // Paths are built from the prefix and not from the disk, so an overlay walked with an
            // empty prefix gives the same paths as the root: @linux-amd64/runtime/x lands at
            // runtime/x.
            TARNHOLT_RETURN_IF_ERROR(
                Visit(child, prefix.empty() ? name : prefix + "/" + name, platform));
        }
        return {};
    }

    // One file or folder that lands at `path`.
    Status Visit(const fs::path& child, const std::string& path, const std::string& platform) {
        std::error_code ec;
        const std::string name = PathToUtf8(child.filename());
        // A backslash or colon can be part of a file name on Linux but not on Windows, so such
        // names are refused wherever the publish runs.
        if (!client::IsSafeRelativePath(path) || name.find_first_of("\\:") != std::string::npos)
            return Fail(
                Errorf("{}: the name cannot be a file name on every system", PathToUtf8(child)));
        // The status follows links: a linked file or folder is taken as what it points to, and a
        // dangling link ends in the error below.
        const fs::file_status status = fs::status(child, ec);
        // Asked before the plain folder case, or the folder would be walked. A folder mods.zip
        // becomes one packed item and its contents are not visited here; a regular file of that
        // name is added unpacked.
        if (fs::is_directory(status) && name.ends_with(".zip"))
            return Add(path, child, platform, true);
        if (fs::is_directory(status)) return Walk(child, path, platform);
        if (fs::is_regular_file(status)) return Add(path, child, platform, false);
        return Fail(
            Errorf("{} is neither a file nor a folder (a broken link?)", PathToUtf8(child)));
    }

    std::vector<SourceItem> Take() { return std::move(items_); }

private:
    // Finds the owners in three steps, each tried only when the one before found none: the client
    // folder, the version folder, then the "jre" name in the path. With vale on 1.20.1 and jre-17,
    // vale/a.jar goes to vale alone, 1.20.1/a.jar to every client of that version, and
    // runtime/jre-17.zip to every client whose "jre" the path holds.
    Status Add(const std::string& path, const fs::path& disk, const std::string& platform,
               bool packed) {
        SourceItem item{path, disk, platform, packed, {}};
        // For a path without "/" this is the whole name, since find gives npos.
        const std::string first = path.substr(0, path.find('/'));
        // Only a file directly inside a client folder is meant: vale/launcher_snapshot.json is
        // refused, vale/old/launcher_snapshot.json is not.
        if (path.find('/') != std::string::npos &&
            path.substr(path.find('/') + 1) == "launcher_snapshot.json") {
            for (const ClientSource& c : clients_)
                if (c.name == first)
                    return Fail(
                        Errorf("{} is the launcher's own record of a player's files; "
                               "take it out of the source",
                               PathToUtf8(disk)));
        }
        for (const ClientSource& c : clients_)
            if (c.name == first) item.clients.push_back(c.name);
        if (item.clients.empty())
            for (const ClientSource& c : clients_)
                if (c.version == first) item.clients.push_back(c.name);
        if (item.clients.empty())
            for (const ClientSource& c : clients_)
                if (path.find(c.jre) != std::string::npos) item.clients.push_back(c.name);
        // An item without owners would be in nobody's list, so it stops the publish instead of
        // being dropped silently.
        if (item.clients.empty())
            return Fail(
                Errorf("{} belongs to no client: it is in no client or version folder "
                       "and its path holds no client's \"jre\" name",
                       PathToUtf8(disk)));
        items_.push_back(std::move(item));
        return {};
    }

    const std::vector<ClientSource>& clients_;
    std::vector<SourceItem> items_;
};

Result<std::vector<LauncherSource>> ReadLaunchers(const fs::path& folder) {
    std::vector<LauncherSource> launchers;
    std::error_code ec;
    TARNHOLT_ASSIGN_OR_RETURN(auto listed, SortedListing(folder));
    for (const fs::path& child : listed) {
        const Platform* platform = FindPlatform(PathToUtf8(child.filename()));
        if (!platform || !fs::is_directory(child, ec))
            return Fail(
                Errorf("{}: the launcher folder holds one folder per platform "
                       "(windows-amd64, linux-amd64)",
                       PathToUtf8(child)));
        const fs::path exe = child / std::string(platform->launcher_name);
        // Strangers are looked for before the build itself, so a misnamed build is reported under
        // the name it has and not just as missing.
        for (fs::directory_iterator it(child, ec), end; !ec && it != end; it.increment(ec))
            if (it->path() != exe)
                return Fail(Errorf(
                    "{}: only {} belongs there (the launcher document's entry "
                    "is {})",
                    PathToUtf8(it->path()), platform->launcher_name, LauncherEntryPath(*platform)));
        if (!fs::is_regular_file(exe, ec))
            return Fail(
                Errorf("{} is missing: a launcher folder holds its build", PathToUtf8(exe)));
        launchers.push_back({platform, exe});
    }
    return launchers;
}

}  // namespace

Result<SourceTree> ReadSourceTree(const fs::path& root_in) {
    std::error_code ec;
    // Every disk path in the tree is built on this root; being absolute, they hold even if the
    // working directory changes later.
    const fs::path root = fs::absolute(root_in, ec).lexically_normal();
    if (ec || !fs::is_directory(root, ec))
        return Fail(Errorf("the source folder {} does not exist", PathToUtf8(root_in)));
    SourceTree tree;
    tree.root = root;
    TARNHOLT_ASSIGN_OR_RETURN(auto clients, ReadDescription(root));
    tree.clients = std::move(clients);

    // Made only after tree.clients has its final value, because the scanner refers to that very
    // vector.
    Scanner scanner(tree.clients);
    std::vector<fs::path> children;
    for (fs::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec))
        children.push_back(it->path());
    if (ec) return Fail(Errorf("cannot list {}: {}", PathToUtf8(root), ec.message()));
    std::sort(children.begin(), children.end());
    for (const fs::path& child : children) {
        const std::string name = PathToUtf8(child.filename());
        if (name == kDescriptionFile) continue;
        // Only a folder is special here; a plain file called launcher goes on to Visit like any
        // other.
        if (name == "launcher" && fs::is_directory(child, ec)) {
            TARNHOLT_ASSIGN_OR_RETURN(auto launchers, ReadLaunchers(child));
            tree.launchers = std::move(launchers);
            continue;
        }
        // An unknown platform is an error, so a misspelt overlay is not published as an ordinary
        // folder.
        if (name.starts_with("@")) {
            if (!FindPlatform(name.substr(1)) || !fs::is_directory(child, ec))
                return Fail(
                    Errorf("{}: a platform folder is named @windows-amd64 or "
                           "@linux-amd64",
                           PathToUtf8(child)));
            TARNHOLT_RETURN_IF_ERROR(scanner.Walk(child, "", name.substr(1)));
            continue;
        }
        TARNHOLT_RETURN_IF_ERROR(scanner.Visit(child, name, ""));
    }
    tree.items = scanner.Take();
    // Overlays were walked apart from the common files, so the whole list is sorted again. The
    // empty platform sorts first among equal paths.
    std::sort(tree.items.begin(), tree.items.end(), [](const SourceItem& a, const SourceItem& b) {
        return std::tie(a.path, a.platform) < std::tie(b.path, b.platform);
    });

    // A platform's list must not name one path twice.
    std::map<std::string, const SourceItem*> common;
    // The map points into tree.items, which must not grow or be reordered from here on.
    for (const SourceItem& item : tree.items)
        if (item.platform.empty()) common[item.path] = &item;
    for (const SourceItem& item : tree.items) {
        if (item.platform.empty()) continue;
        // Two overlays may give the same path, as each platform's list then holds it once. A
        // common file and an overlay file may not, because that platform would get both.
        if (auto it = common.find(item.path); it != common.end())
            return Fail(
                Errorf("{} and {} both give {}: a file is either for every platform or "
                       "for some",
                       PathToUtf8(it->second->disk), PathToUtf8(item.disk), item.path));
    }
    // The manifest is looked up among the common files only, so one that lies just in an overlay
    // does not count.
    for (const ClientSource& c : tree.clients) {
        const std::string manifest = c.name + "/manifest.json";
        auto it = common.find(manifest);
        if (it == common.end() || it->second->packed)
            return Fail(
                Errorf("{} is missing: the launcher reads a client's manifest.json "
                       "before anything else",
                       PathToUtf8(root / c.name / "manifest.json")));
    }
    return tree;
}

}  // namespace tarnholt::publish
