/*
 * Stores the bytes of every source item and writes the lists that name them. Build first opens a
 * document for each client, then prepares each item once through Prepare and copies the resulting
 * entry into the document of each client that uses it. Platform lists are cut from the combined
 * ones at the end, when those are complete. Archives and variants made earlier are found again
 * through the shared cache, so they are packed or compressed only when new or gone from the store.
 */
#include "file_list_builder.h"

#include <algorithm>

#include "archive_packer.h"
#include "base/path.h"
#include "platform/file_stat.h"
#include "tree_layout.h"

namespace tarnholt::publish {

namespace fs = std::filesystem;

// A common item is compared with the sources of all platforms, and one match is enough. So if only
// the windows-amd64 recipe extracts a common archive, the client's entry carries no contents for
// linux-amd64 either.
bool UnpackedByItsOwnRule(const SourceItem& item, const ClientSource& client,
                          const ManifestFacts& facts) {
    if (item.path == client.version + "/assets.zip") return true;
    for (const auto& [platform, sources] : facts.unzip_sources) {
        if (!item.platform.empty() && item.platform != platform) continue;
        if (std::find(sources.begin(), sources.end(), item.path) != sources.end()) return true;
    }
    return false;
}

// One digest serves both the copy and the variant, so the file is read for its MD5 once. An error
// at any step gives no entry at all.
Result<model::CdnFile> FileListBuilder::StoreFile(const std::string& path, const fs::path& disk) {
    TARNHOLT_ASSIGN_OR_RETURN(auto digest, DigestFile(disk));
    TARNHOLT_ASSIGN_OR_RETURN(auto stored, store_.PutFile(disk, digest));
    model::CdnFile entry;
    entry.path = path;
    entry.size = stored.size;
    entry.md5 = stored.md5;
    entry.url = base_ + "/" + stored.path;
    // The list carries no mode but this one: a runtime published as plain
    // files must still start on the player's machine.
    TARNHOLT_ASSIGN_OR_RETURN(auto stat, platform::StatFile(PathToUtf8(disk)));
    entry.executable = stat && stat->executable;
    TARNHOLT_ASSIGN_OR_RETURN(auto variant,
                              variants_.Make(VariantRule::kClientFile, path, disk, digest));
    if (variant) entry.versions["deflate"] = std::move(*variant);
    return entry;
}

// A plain item becomes one entry. A packed one is zipped, or its earlier archive reused, and its
// members are stored one by one only when list_members asks for them.
Result<FileListBuilder::Prepared> FileListBuilder::Prepare(const SourceItem& item,
                                                           bool list_members) {
    Prepared prepared;
    if (!item.packed) {
        TARNHOLT_ASSIGN_OR_RETURN(auto entry, StoreFile(item.path, item.disk));
        prepared.entry = std::move(entry);
        return prepared;
    }
    TARNHOLT_ASSIGN_OR_RETURN(auto members, ListFolder(item.disk));
    // The key comes from the folder's listing, so an earlier archive can be recognised before
    // anything is packed.
    const std::string key = ListingKey(members);
    std::optional<StoredFile> archive;
    // A remembered archive counts only while the store still holds it at the same size; otherwise
    // the folder is packed again and the cache entry replaced.
    if (auto it = cache_.archives.find(key);
        it != cache_.archives.end() && store_.Has(it->second.md5, it->second.size)) {
        archive = StoredFile{it->second.md5, it->second.size, ContentPath(it->second.md5)};
    } else {
        const fs::path temp = store_.TempPath(".zip");
        if (auto packed = PackFolder(members, temp, PathToUtf8(item.disk)); !packed) {
            // The half-made archive must not stay in the tree. The error code keeps a failed
            // removal from throwing, and the packing error is the one reported.
            std::error_code ec;
            fs::remove(temp, ec);
            return Fail(packed.error());
        }
        TARNHOLT_ASSIGN_OR_RETURN(auto adopted, store_.Adopt(temp));
        archive = adopted;
        cache_.archives[key] = {archive->md5, archive->size};
    }
    // The variant is made from the archive at its final address, because Adopt has moved or
    // dropped the temporary file and a cache hit never had one.
    const fs::path archive_file = store_.DiskPath(archive->md5);
    prepared.entry.path = item.path;
    prepared.entry.size = archive->size;
    prepared.entry.md5 = archive->md5;
    prepared.entry.url = base_ + "/" + archive->path;
    TARNHOLT_ASSIGN_OR_RETURN(auto variant,
                              variants_.Make(VariantRule::kClientFile, item.path, archive_file,
                                             {archive->md5, archive->size}));
    if (variant) prepared.entry.versions["deflate"] = std::move(*variant);
    if (!list_members) return prepared;
    for (const FolderMember& m : members) {
        // A folder has no bytes to store, so it gets no entry.
        if (m.Folder()) continue;
        TARNHOLT_ASSIGN_OR_RETURN(auto entry, StoreFile(m.name, m.disk));
        prepared.members.push_back(std::move(entry));
    }
    return prepared;
}

Result<std::map<std::string, ClientDocuments>> FileListBuilder::Build(
    const SourceTree& tree, const std::map<std::string, ManifestFacts>& facts,
    const ProgressFn& progress) {
    std::map<std::string, ClientDocuments> documents;
    for (const ClientSource& c : tree.clients) {
        // Opened before the items are walked, so a client without items still gets its documents.
        ClientDocuments& d = documents[c.name];
        d.combined.jre = c.jre;
        d.combined.version = c.version;
        d.combined.client = c.name;
    }
    PublishProgress stand{0, tree.items.size(), 0};
    for (const SourceItem& item : tree.items) {
        // Members are stored only when some list names them.
        bool listed = false;
        // One client that needs the contents is enough to store the members; the others simply
        // leave them out of their own entry below.
        if (item.packed)
            for (const std::string& name : item.clients)
                for (const ClientSource& c : tree.clients)
                    if (c.name == name && !UnpackedByItsOwnRule(item, c, facts.at(c.name)))
                        listed = true;
        TARNHOLT_ASSIGN_OR_RETURN(auto prepared, Prepare(item, listed));
        for (const std::string& name : item.clients) {
            const ClientSource& c =
                *std::find_if(tree.clients.begin(), tree.clients.end(),
                              [&](const ClientSource& s) { return s.name == name; });
            // A copy, because the same prepared entry serves several clients and whether it has
            // contents differs between them.
            model::CdnFile entry = prepared.entry;
            if (item.packed && !UnpackedByItsOwnRule(item, c, facts.at(c.name)))
                entry.contents = prepared.members;
            model::ClientCdnResponse& doc = documents[name].combined;
            if (item.platform.empty())
                doc.files.push_back(std::move(entry));
            else
                doc.arch_files[item.platform].push_back(std::move(entry));
        }
        ++stand.done;
        stand.bytes_written = store_.WrittenBytes();
        if (progress) progress(stand);
    }
    // With 10 common files, 3 for Windows and 4 for Linux, the combined document lists 17, the
    // Windows one 13 and the Linux one 14. A platform without files of its own still gets a
    // document with the common ones.
    for (auto& [name, d] : documents) {
        for (const Platform& p : kPlatforms) {
            model::ClientCdnResponse one;
            one.jre = d.combined.jre;
            one.version = d.combined.version;
            one.client = d.combined.client;
            one.files = d.combined.files;
            if (auto it = d.combined.arch_files.find(std::string(p.key));
                it != d.combined.arch_files.end())
                one.arch_files[it->first] = it->second;
            d.per_platform[std::string(p.key)] = std::move(one);
        }
    }
    return documents;
}

}  // namespace tarnholt::publish
