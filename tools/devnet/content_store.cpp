/*
 * Keeps published bytes on disk, plain ones under "files" and zlib streams under "deflate", and
 * returns a record with path, size, MD5 and address for each. Publishing and serving meet through
 * the disk: a request reads the file afresh and needs no record. What they share in memory is the
 * table of rates, held under a mutex, and the atomic stop flag. Paths are checked both when a file
 * is written and when one is requested, because diskPath joins them without a check.
 */
#include "content_store.h"

#include <httplib.h>
#include <zlib.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <thread>

#include "base/path.h"
#include "platform/md5.h"

namespace tarnholt::devnet {
namespace {

namespace fs = std::filesystem;

// The most that is read at once, both in copying and in sending. It also sets how often a transfer
// looks at the stop flag and how long one pause of a slow file lasts.
constexpr size_t kBlock = 64 * 1024;

// Goes by the ending and minds case: "a.png" is an image, while "a.PNG" falls through to plain
// bytes.
std::string contentType(std::string_view path) {
    if (path.ends_with(".json") || path.ends_with(".mcmeta")) return "application/json";
    if (path.ends_with(".txt") || path.ends_with(".java") || path.ends_with(".properties"))
        return "text/plain; charset=utf-8";
    if (path.ends_with(".png")) return "image/png";
    if (path.ends_with(".zip") || path.ends_with(".jar")) return "application/zip";
    return "application/octet-stream";
}

Result<std::string> zlibCompress(std::string_view bytes) {
    // compressBound gives the worst-case length, so a single compress2 call has room enough even
    // for bytes that do not shrink.
    uLongf size = compressBound(static_cast<uLong>(bytes.size()));
    std::string out(size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                  reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uLong>(bytes.size()),
                  Z_BEST_COMPRESSION) != Z_OK)
        return Fail("zlib: cannot compress");
    // compress2 has replaced `size` with the length really used; the rest of the buffer is cut
    // off.
    out.resize(size);
    return out;
}

// "bytes=N-" or "bytes=N-M" wholly within `size`: the only forms served. The
// server library mishandles the others (a start past the end crashes it, an
// end past it gives a wrong length), so they are refused before it sees them.
bool satisfiableRange(const std::string& header, uint64_t size) {
    constexpr std::string_view unit = "bytes=";
    if (!header.starts_with(unit)) return false;
    const std::string range = header.substr(unit.size());
    const auto dash = range.find('-');
    // A dash in first place is the "last N bytes" form, and a comma means several ranges; neither
    // is served.
    if (dash == std::string::npos || dash == 0 || range.find(',') != std::string::npos)
        return false;
    try {
        size_t used = 0;
        const uint64_t first = std::stoull(range.substr(0, dash), &used);
        // The number has to reach right up to the dash: in "12x-" it stops after 2 characters
        // while the dash is at 3. An empty file has no valid start, so any range on it is refused.
        if (used != dash || first >= size) return false;
        const std::string last = range.substr(dash + 1);
        if (last.empty()) return true;
        const uint64_t end = std::stoull(last, &used);
        // The end is inclusive: for 100 bytes "bytes=0-99" passes and "bytes=0-100" does not.
        return used == last.size() && end >= first && end < size;
    } catch (const std::exception&) {
        // stoull throws when there is no number or it does not fit in 64 bits; both count as a
        // range that cannot be served.
        return false;
    }
}

}  // namespace

// Backslash and colon are refused because Windows reads them as a separator and a drive mark. The
// rest is checked element by element: "a/../b" passes "a" and fails at "..", and "a//b" fails at
// the empty element.
bool IsPlainRelativePath(std::string_view path) {
    if (path.empty() || path.front() == '/' || path.find('\\') != std::string_view::npos ||
        path.find(':') != std::string_view::npos)
        return false;
    while (!path.empty()) {
        const auto cut = path.find('/');
        const std::string_view element = path.substr(0, cut);
        if (element.empty() || element == "." || element == "..") return false;
        path = cut == std::string_view::npos ? std::string_view() : path.substr(cut + 1);
    }
    return true;
}

ContentStore::ContentStore(fs::path root, std::string urlBase)
    : root_(std::move(root)), urlBase_(std::move(urlBase)) {}

// Does not touch the disk. The path must have passed IsPlainRelativePath before the result is
// used: joining an absolute path would drop the root, and ".." would climb out of it.
fs::path ContentStore::diskPath(std::string_view kind, std::string_view path) const {
    return root_ / std::string(kind) / PathFromUtf8(std::string(path));
}

std::string ContentStore::url(std::string_view kind, std::string_view path) const {
    return urlBase_ + "/" + std::string(kind) + "/" + std::string(path);
}

Status ContentStore::write(std::string_view kind, const std::string& path, std::string_view bytes) {
    if (!IsPlainRelativePath(path))
        return Fail(Errorf("publish {}: not a plain relative path", path));
    const fs::path target = diskPath(kind, path);
    std::error_code ec;
    fs::create_directories(target.parent_path(), ec);
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    // Tested after the close, so a failed flush counts as well. A parent folder that could not be
    // made also ends up here, as a file that did not open.
    if (!out) return Fail(Errorf("publish {}: cannot write {}", path, PathToUtf8(target)));
    return {};
}

Result<model::CdnFile> ContentStore::Publish(const std::string& path, std::string_view bytes) {
    // The file goes to disk first, so a record is returned only for bytes that were written.
    if (auto written = write("files", path, bytes); !written) return Fail(written.error());
    model::CdnFile file;
    file.Path = path;
    file.Size = static_cast<int64_t>(bytes.size());
    file.MD5 = platform::Md5Hex(bytes);
    file.URL = url("files", path);
    return file;
}

Result<model::CdnFile> ContentStore::PublishCompressed(const std::string& path,
                                                       std::string_view bytes) {
    // The main record describes the plain bytes. Size and MD5 of the variant belong to the zlib
    // stream, that is, to what a client downloads from the variant's address. If packing fails,
    // the plain file stays on disk but no record is returned.
    auto file = Publish(path, bytes);
    if (!file) return file;
    auto packed = zlibCompress(bytes);
    if (!packed) return Fail(packed.error());
    if (auto written = write("deflate", path, *packed); !written) return Fail(written.error());
    model::CdnFile variant;
    variant.Path = path;
    variant.Size = static_cast<int64_t>(packed->size());
    variant.MD5 = platform::Md5Hex(*packed);
    variant.URL = url("deflate", path);
    file->Versions["deflate"] = std::move(variant);
    return file;
}

Result<model::CdnFile> ContentStore::PublishArchive(const std::string& path,
                                                    const std::vector<ZipMember>& members) {
    auto zip = BuildZip(members);
    if (!zip) return Fail(Wrapf(zip.error(), "publish {}: {}", path));
    auto archive = Publish(path, *zip);
    if (!archive) return archive;
    const std::string folder(model::ArchiveFolder(path));
    for (const ZipMember& member : members) {
        // Folder entries have no bytes to fetch and are left out of the list.
        if (member.name.ends_with("/")) continue;
        auto alone = Publish(folder + "/" + member.name, member.data);
        if (!alone) return alone;
        // Publish needed the full path for the disk and the address. In the archive's list the
        // member goes by its name inside the archive, while its URL keeps the full one.
        alone->Path = member.name;
        archive->Contents.push_back(std::move(*alone));
    }
    return archive;
}

// Works block by block instead of through write(), so a large file is never held whole in memory.
// That is why the path check is repeated here.
Result<model::CdnFile> ContentStore::PublishCopy(const std::string& path, const fs::path& source,
                                                 std::string_view suffix) {
    if (!IsPlainRelativePath(path))
        return Fail(Errorf("publish {}: not a plain relative path", path));
    std::ifstream in(source, std::ios::binary);
    if (!in) return Fail(Errorf("publish {}: cannot read {}", path, PathToUtf8(source)));
    const fs::path target = diskPath("files", path);
    std::error_code ec;
    fs::create_directories(target.parent_path(), ec);
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    platform::Md5 md5;
    int64_t size = 0;
    std::string block(kBlock, '\0');
    // The last, short read sets the stream's fail state but still delivers bytes, which gcount
    // tells. A file of 100,000 bytes comes as 65,536 and then 34,464; the next read gets nothing
    // and ends the loop.
    while (in.read(block.data(), static_cast<std::streamsize>(block.size())) || in.gcount() > 0) {
        const std::string_view got(block.data(), static_cast<size_t>(in.gcount()));
        md5.Update(got);
        out.write(got.data(), static_cast<std::streamsize>(got.size()));
        size += static_cast<int64_t>(got.size());
    }
    // The suffix counts in both MD5 and size, so the record fits the copy and not the source. An
    // empty suffix gives an exact copy.
    md5.Update(suffix);
    out.write(suffix.data(), static_cast<std::streamsize>(suffix.size()));
    size += static_cast<int64_t>(suffix.size());
    out.close();
    // At the end of the file the input is in a fail state anyway, so bad() is what marks a real
    // read error.
    if (in.bad() || !out)
        return Fail(Errorf("publish {}: cannot copy {}", path, PathToUtf8(source)));
    model::CdnFile file;
    file.Path = path;
    file.Size = size;
    file.MD5 = md5.HexDigest();
    file.URL = url("files", path);
    return file;
}

// Applies to "files" and to requests that start afterwards: a transfer takes its rate once, at its
// start. Setting a path again replaces its rate.
void ContentStore::Throttle(const std::string& path, int64_t bytesPerSecond) {
    std::lock_guard lock(mu_);
    rates_[path] = bytesPerSecond;
}

int64_t ContentStore::rateOf(const std::string& path) const {
    std::lock_guard lock(mu_);
    auto it = rates_.find(path);
    // Zero stands for no limit.
    return it == rates_.end() ? 0 : it->second;
}

void ContentStore::Routes(httplib::Server& server, const std::string& prefix) {
    for (const char* kind : {"files", "deflate"}) {
        // `kind` is captured as a pointer to a string literal, which outlives the loop. `this` is
        // captured too, so the store has to live as long as the server handles requests.
        server.Get(prefix + "/" + kind + "/(.+)", [this, kind](const httplib::Request& req,
                                                               httplib::Response& res) {
            const std::string path = req.matches[1];
            std::error_code ec;
            const fs::path file = diskPath(kind, path);
            // The path test comes first and cuts the condition short, so a refused path is never
            // looked up on disk. Both cases give the same 404.
            if (!IsPlainRelativePath(path) || !fs::is_regular_file(file, ec)) {
                res.status = 404;
                return res.set_content("no such file\n", "text/plain");
            }
            const uint64_t size = fs::file_size(file, ec);
            res.set_header("Accept-Ranges", "bytes");
            if (req.has_header("Range") && !satisfiableRange(req.get_header_value("Range"), size)) {
                res.status = 416;
                // With a 416 answer this header tells the client the real size, so it can ask
                // again.
                res.set_header("Content-Range", "bytes */" + std::to_string(size));
                return;
            }
            // The library answers a range itself (206 and Content-Range),
            // asking for the blocks from its offset.
            auto in = std::make_shared<std::ifstream>(file, std::ios::binary);
            const int64_t rate = std::string_view(kind) == "files" ? rateOf(path) : 0;
            res.set_content_provider(
                size, contentType(path),
                [this, in, rate](size_t offset, size_t length, httplib::DataSink& sink) {
                    // Returning false breaks the transfer off; this is how Stop reaches transfers
                    // under way.
                    if (stopping_) return false;
                    std::string block(std::min(length, kBlock), '\0');
                    // The stream is shared by all calls for this response. A read that met the end
                    // leaves fail bits behind, and the seek would not work until they are cleared.
                    in->clear();
                    in->seekg(static_cast<std::streamoff>(offset));
                    in->read(block.data(), static_cast<std::streamsize>(block.size()));
                    const auto got = static_cast<size_t>(in->gcount());
                    // Nothing left to read although more was due, as when the file has become
                    // shorter: end here instead of trying forever.
                    if (got == 0) return false;
                    // The pause is the time this block takes at the set rate: 65,536 bytes at
                    // 2,000,000 per second give 32,768 microseconds. The product is taken in 64
                    // bits, since 65,536 times a million does not fit in 32.
                    if (rate > 0)
                        std::this_thread::sleep_for(std::chrono::microseconds(
                            static_cast<int64_t>(got) * 1'000'000 / rate));
                    return sink.write(block.data(), got);
                });
        });
    }
}

}  // namespace tarnholt::devnet
