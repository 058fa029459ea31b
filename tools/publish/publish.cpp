/*
 * Runs a whole publish, from the source folder to a tree ready to be served. Publish checks the
 * address, the folders and every manifest before it creates anything, then stores the files, and
 * writes the documents only after that, so a new list never names a file that is not stored yet.
 * One store and one cache go through all the steps, which lets the final report count the files of
 * clients and launcher together. Problems that leave the tree usable become warnings; the others
 * end the run with an error.
 */
#include "publish.h"

#include <algorithm>
#include <set>

#include "base/path.h"
#include "base/read_file.h"
#include "json/json.h"
#include "launcher_document.h"
#include "manifest_check.h"
#include "nginx_config.h"
#include "platform/atomic_file.h"
#include "tree_layout.h"

namespace tarnholt::publish {
namespace {

namespace fs = std::filesystem;

// Compares whole path components, so /srv/tree2 is not inside /srv/tree, as a text prefix would
// suggest. A path counts as inside itself.
bool Inside(const fs::path& inner, const fs::path& outer) {
    auto [o, i] = std::mismatch(outer.begin(), outer.end(), inner.begin(), inner.end());
    return o == outer.end();
}

// Both paths must pass through here before Inside compares them. Links are resolved as far as the
// path exists, since the output folder may not be there yet; if that fails, the path is only
// tidied as text. A trailing slash is cut because it would add an empty last component and spoil
// the comparison.
fs::path Normalised(const fs::path& p) {
    std::error_code ec;
    fs::path full = fs::weakly_canonical(fs::absolute(p, ec), ec);
    if (ec) full = fs::absolute(p, ec).lexically_normal();
    std::string text = PathToUtf8(full);
    while (text.size() > 1 && text.ends_with('/')) text.pop_back();
    return PathFromUtf8(text);
}

// Trailing slashes go because the callers add "/" and the tree path themselves.
Result<std::string> CheckBase(std::string base) {
    while (base.ends_with('/')) base.pop_back();
    const bool web = base.starts_with("http://") || base.starts_with("https://");
    if (!web || base.find_first_of("?# ") != std::string::npos ||
        base.find('/', base.find("//") + 2) == base.find("//") + 2)
        return Fail(Errorf("-base {} is not an http:// or https:// address without query", base));
    return base;
}

// An existing folder must be empty or a tree of an earlier publish.
Status CheckOut(const fs::path& out) {
    std::error_code ec;
    if (!fs::exists(out, ec)) return {};
    if (!fs::is_directory(out, ec))
        return Fail(Errorf("the output {} is not a folder", PathToUtf8(out)));
    // Either folder marks an earlier publish. An interrupted one may have made only files/, which
    // Publish creates first, and it can then be run again into the same folder.
    if (fs::is_empty(out, ec) || fs::exists(out / "files", ec) || fs::exists(out / "3", ec))
        return {};
    return Fail(
        Errorf("the output folder {} is neither empty nor a published tree: give a new "
               "folder or one an earlier publish made",
               PathToUtf8(out)));
}

// Writes the documents below the output folder and counts how many changed. The counts become part
// of the report, so each document should go through the same writer.
class DocumentWriter {
public:
    explicit DocumentWriter(const fs::path& out) : out_(out) {}

    // Replaces the file whole, and only when its bytes differ.
    Status Write(std::string_view tree_path, std::string_view bytes) {
        const fs::path file = out_ / PathFromUtf8(tree_path);
        // A file that cannot be read, such as one not there yet, counts as different and is
        // written. An equal one is left alone and keeps its time stamp.
        auto existing = ReadWholeFile(PathToUtf8(file));
        if (existing && *existing == bytes) {
            ++unchanged;
            return {};
        }
        std::error_code ec;
        fs::create_directories(file.parent_path(), ec);
        if (ec)
            return Fail(Errorf("cannot make the folder {}: {}", PathToUtf8(file.parent_path()),
                               ec.message()));
        TARNHOLT_RETURN_IF_ERROR(platform::WriteFileAtomic(PathToUtf8(file), bytes));
        ++written;
        return {};
    }
    template <class T>
    Status WriteJson(std::string_view tree_path, const T& document) {
        TARNHOLT_ASSIGN_OR_RETURN(auto text, json::Marshal(document));
        return Write(tree_path, text);
    }

    int64_t written = 0;
    int64_t unchanged = 0;

private:
    fs::path out_;
};

// Archives a recipe extracts must be in the list of the platform it runs on.
void WarnAboutUnzipSources(const SourceTree& tree,
                           const std::map<std::string, ManifestFacts>& facts,
                           const std::map<std::string, ClientDocuments>& documents,
                           std::vector<std::string>& warnings) {
    // Looks in the common files and the platform's own together, since a source may be in either.
    // A miss is only a warning and does not stop the publish.
    for (const ClientSource& c : tree.clients) {
        for (const auto& [platform, sources] : facts.at(c.name).unzip_sources) {
            const auto& doc = documents.at(c.name).per_platform.at(platform);
            model::CdnFileList list(doc.files);
            if (auto it = doc.arch_files.find(platform); it != doc.arch_files.end())
                list.Append(model::CdnFileList(it->second));
            for (const std::string& source : sources)
                if (!list.GetFile(source))
                    warnings.push_back(
                        fmt::format("{}/manifest.json extracts {}, which is in no file list for {}",
                                    c.name, source, platform));
        }
    }
}

}  // namespace

Result<PublishReport> Publish(const PublishOptions& options) {
    TARNHOLT_ASSIGN_OR_RETURN(auto base, CheckBase(options.base));
    TARNHOLT_ASSIGN_OR_RETURN(auto tree, ReadSourceTree(options.source));
    const fs::path out = Normalised(options.out);
    const fs::path source = Normalised(tree.root);
    // Tested both ways, which also catches the same folder given twice. Output inside the source
    // could be read as input by the next publish.
    if (Inside(out, source) || Inside(source, out))
        return Fail(Errorf("the output {} and the source {} must not lie one inside the other",
                           PathToUtf8(out), PathToUtf8(source)));
    TARNHOLT_RETURN_IF_ERROR(CheckOut(out));

    // Every recipe reads well before anything is written.
    std::map<std::string, ManifestFacts> facts;
    // Leaves facts with an entry for every client, which Build and the warnings rely on when they
    // look clients up with at().
    for (const ClientSource& c : tree.clients) {
        const fs::path file = tree.root / PathFromUtf8(c.name) / "manifest.json";
        auto bytes = ReadWholeFile(PathToUtf8(file));
        if (!bytes)
            return Fail(Errorf("cannot read {}: {}", PathToUtf8(file), bytes.error().Message()));
        auto checked = CheckManifest(*bytes, c);
        if (!checked)
            return Fail(Errorf("{} would fail every launch: {}", PathToUtf8(file),
                               checked.error().Message()));
        facts[c.name] = std::move(*checked);
    }

    std::error_code ec;
    // The first change on disk; everything that fails earlier leaves the output as it was.
    fs::create_directories(out / "files", ec);
    if (ec)
        return Fail(
            Errorf("cannot make the folder {}: {}", PathToUtf8(out / "files"), ec.message()));
    PublishCache cache = PublishCache::Load(out / std::string(kCachePath));
    ContentStore store(out);
    FileListBuilder builder(store, cache, base);
    TARNHOLT_ASSIGN_OR_RETURN(auto documents, builder.Build(tree, facts, options.progress));
    // Shares the store and the cache with the builder, so a stream already made for the same bytes
    // is found again.
    VariantMaker variants(store, cache, base);
    TARNHOLT_ASSIGN_OR_RETURN(auto launcher,
                              BuildLauncherDocument(tree.launchers, store, variants, base));

    PublishReport report;
    WarnAboutUnzipSources(tree, facts, documents, report.warnings);
    DocumentWriter writer(out);
    // Each platform's lists go out before the client's combined one. An error here ends the run,
    // with the documents already replaced staying in place.
    for (const auto& [name, d] : documents) {
        for (const auto& [platform, doc] : d.per_platform)
            TARNHOLT_RETURN_IF_ERROR(writer.WriteJson(PlatformDocumentPath(name, platform), doc));
        TARNHOLT_RETURN_IF_ERROR(writer.WriteJson(ClientDocumentPath(name), d.combined));
        report.clients.push_back(name);
    }
    if (tree.launchers.empty())
        report.warnings.push_back(
            "the source has no launcher/ folder: the launcher document "
            "lists no build, so no launcher updates itself");
    TARNHOLT_RETURN_IF_ERROR(writer.WriteJson(kLauncherDocumentPath, launcher));
    TARNHOLT_RETURN_IF_ERROR(writer.Write(kNginxExamplePath, NginxConfig(PathToUtf8(out), "80")));
    // A cache that cannot be kept costs the next publish time, nothing more.
    if (auto saved = cache.Save(out / std::string(kCachePath)); !saved)
        report.warnings.push_back("the publish cache was not saved: " + saved.error().Message());

    // Read after the clients and the launcher are both stored, so the counts cover the two.
    report.files_written = store.Written();
    report.bytes_written = store.WrittenBytes();
    report.files_unchanged = store.Unchanged();
    report.documents_written = writer.written;
    report.documents_unchanged = writer.unchanged;
    // Moved only now, because the warnings and the writer above still read the documents.
    report.documents = std::move(documents);
    report.launcher_document = std::move(launcher);
    return report;
}

}  // namespace tarnholt::publish
