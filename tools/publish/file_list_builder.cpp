#include "file_list_builder.h"

#include <algorithm>

#include "archive_packer.h"
#include "base/path.h"
#include "platform/file_stat.h"
#include "tree_layout.h"

namespace tarnholt::publish {

namespace fs = std::filesystem;

bool UnpackedByItsOwnRule(const SourceItem& item, const ClientSource& client,
                          const ManifestFacts& facts) {
    if (item.path == client.version + "/assets.zip") return true;
    for (const auto& [platform, sources] : facts.unzipSources) {
        if (!item.platform.empty() && item.platform != platform) continue;
        if (std::find(sources.begin(), sources.end(), item.path) != sources.end()) return true;
    }
    return false;
}

Result<model::CdnFile> FileListBuilder::storeFile(const std::string& path, const fs::path& disk) {
    auto digest = DigestFile(disk);
    if (!digest) return Fail(digest.error());
    auto stored = store_.PutFile(disk, *digest);
    if (!stored) return Fail(stored.error());
    model::CdnFile entry;
    entry.Path = path;
    entry.Size = stored->size;
    entry.MD5 = stored->md5;
    entry.URL = base_ + "/" + stored->path;
    // The list carries no mode but this one: a runtime published as plain
    // files must still start on the player's machine.
    auto stat = platform::StatFile(PathToUtf8(disk));
    if (!stat) return Fail(stat.error());
    entry.Executable = *stat && (*stat)->executable;
    auto variant = variants_.Make(VariantRule::ClientFile, path, disk, *digest);
    if (!variant) return Fail(variant.error());
    if (*variant) entry.Versions["deflate"] = std::move(**variant);
    return entry;
}

Result<FileListBuilder::Prepared> FileListBuilder::prepare(const SourceItem& item,
                                                           bool listMembers) {
    Prepared prepared;
    if (!item.packed) {
        auto entry = storeFile(item.path, item.disk);
        if (!entry) return Fail(entry.error());
        prepared.entry = std::move(*entry);
        return prepared;
    }
    auto members = ListFolder(item.disk);
    if (!members) return Fail(members.error());
    const std::string key = ListingKey(*members);
    std::optional<StoredFile> archive;
    if (auto it = cache_.archives.find(key);
        it != cache_.archives.end() && store_.Has(it->second.md5, it->second.size)) {
        archive = StoredFile{it->second.md5, it->second.size, ContentPath(it->second.md5)};
    } else {
        const fs::path temp = store_.TempPath(".zip");
        if (auto packed = PackFolder(*members, temp, PathToUtf8(item.disk)); !packed) {
            std::error_code ec;
            fs::remove(temp, ec);
            return Fail(packed.error());
        }
        auto adopted = store_.Adopt(temp);
        if (!adopted) return Fail(adopted.error());
        archive = *adopted;
        cache_.archives[key] = {archive->md5, archive->size};
    }
    const fs::path archiveFile = store_.DiskPath(archive->md5);
    prepared.entry.Path = item.path;
    prepared.entry.Size = archive->size;
    prepared.entry.MD5 = archive->md5;
    prepared.entry.URL = base_ + "/" + archive->path;
    auto variant = variants_.Make(VariantRule::ClientFile, item.path, archiveFile,
                                  {archive->md5, archive->size});
    if (!variant) return Fail(variant.error());
    if (*variant) prepared.entry.Versions["deflate"] = std::move(**variant);
    if (!listMembers) return prepared;
    for (const FolderMember& m : *members) {
        if (m.folder()) continue;
        auto entry = storeFile(m.name, m.disk);
        if (!entry) return Fail(entry.error());
        prepared.members.push_back(std::move(*entry));
    }
    return prepared;
}

Result<std::map<std::string, ClientDocuments>> FileListBuilder::Build(
    const SourceTree& tree, const std::map<std::string, ManifestFacts>& facts,
    const ProgressFn& progress) {
    std::map<std::string, ClientDocuments> documents;
    for (const ClientSource& c : tree.clients) {
        ClientDocuments& d = documents[c.name];
        d.combined.Jre = c.jre;
        d.combined.Version = c.version;
        d.combined.Client = c.name;
    }
    PublishProgress stand{0, tree.items.size(), 0};
    for (const SourceItem& item : tree.items) {
        // Members are stored only when some list names them.
        bool listed = false;
        if (item.packed)
            for (const std::string& name : item.clients)
                for (const ClientSource& c : tree.clients)
                    if (c.name == name && !UnpackedByItsOwnRule(item, c, facts.at(c.name)))
                        listed = true;
        auto prepared = prepare(item, listed);
        if (!prepared) return Fail(prepared.error());
        for (const std::string& name : item.clients) {
            const ClientSource& c =
                *std::find_if(tree.clients.begin(), tree.clients.end(),
                              [&](const ClientSource& s) { return s.name == name; });
            model::CdnFile entry = prepared->entry;
            if (item.packed && !UnpackedByItsOwnRule(item, c, facts.at(c.name)))
                entry.Contents = prepared->members;
            model::ClientCdnResponse& doc = documents[name].combined;
            if (item.platform.empty())
                doc.Files.push_back(std::move(entry));
            else
                doc.ArchFiles[item.platform].push_back(std::move(entry));
        }
        ++stand.done;
        stand.bytesWritten = store_.writtenBytes();
        if (progress) progress(stand);
    }
    for (auto& [name, d] : documents) {
        for (const Platform& p : kPlatforms) {
            model::ClientCdnResponse one;
            one.Jre = d.combined.Jre;
            one.Version = d.combined.Version;
            one.Client = d.combined.Client;
            one.Files = d.combined.Files;
            if (auto it = d.combined.ArchFiles.find(std::string(p.key));
                it != d.combined.ArchFiles.end())
                one.ArchFiles[it->first] = it->second;
            d.perPlatform[std::string(p.key)] = std::move(one);
        }
    }
    return documents;
}

}  // namespace tarnholt::publish
