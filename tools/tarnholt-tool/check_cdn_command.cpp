// check-cdn: a live delivery service checked the way launchers will use it,
// through the launcher's own request layer, reader and inflater.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

#include "app/client/body_chain.h"
#include "app/client/manifest.h"
#include "app/client/safe_path.h"
#include "base/flag_set.h"
#include "base/writer.h"
#include "commands.h"
#include "hreq/query.h"
#include "hreq/request.h"
#include "json/json.h"
#include "logger/logger.h"
#include "model/cdn.h"
#include "platform/md5.h"
#include "platform/terminal.h"
#include "progress_pace.h"
#include "publish/platforms.h"

namespace tarnholt::tool {

namespace {

constexpr const char* kUsage =
    "usage: tarnholt-tool check-cdn -cdn BASE [-arch windows-amd64,linux-amd64] CLIENT...\n\n"
    "Checks a delivery service as launchers use it: each client's file list per platform\n"
    "and the launcher document decode, every address answers with the listed size and MD5\n"
    "(a \"deflate\" variant inflates to them), and files of 5 MiB and more, which the\n"
    "launcher resumes, honour range requests. One line per problem on standard output,\n"
    "progress on standard error; exit status 1 when anything is wrong.\n\n";

constexpr int64_t kResumableSize = 5 * 1024 * 1024;  // the launcher's resume threshold
// How much of a resumable file's end is kept in memory, to compare with what a range request
// answers.
constexpr int64_t kRangeTail = 64 * 1024;
constexpr int kWorkers = 4;
// Also used for range requests, which ask for no more than the last 64 KiB.
constexpr auto kDocumentTimeout = std::chrono::seconds(60);
constexpr auto kFileTimeout = std::chrono::minutes(10);

// Reports each block as written in full, so whoever writes to it sees neither a short write nor an
// error.
class DiscardWriter : public WriteCloser {
public:
    Progress<std::size_t> Write(std::string_view block) override { return {block.size(), {}}; }
    Status Close() override { return {}; }
};

std::string Mebibytes(int64_t bytes) {
    return fmt::format("{:.1f} MiB", static_cast<double>(bytes) / (1 << 20));
}

// Upper-case digits are refused too: digests are compared here as text, character by character.
bool IsMd5Text(std::string_view text) {
    return text.size() == 32 && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

// Problems as they are found, and a progress line on standard error.
class Reporter {
public:
    explicit Reporter(bool terminal) : terminal_(terminal) {}

    // The progress line has no line end on a terminal, so it is wiped before the problem is
    // printed. Both happen under one lock, or a progress update from the other thread could slip
    // in between.
    void Problem(const std::string& line) {
        std::lock_guard lock(mu_);
        if (terminal_) std::fputs("\r\033[K", stderr);
        std::printf("%s\n", line.c_str());
        std::fflush(stdout);
        ++problems_;
    }
    void Progress(const std::string& line) {
        std::lock_guard lock(mu_);
        // A terminal gets one line rewritten in place; a file or pipe gets a line for each update.
        std::fprintf(stderr, terminal_ ? "\r\033[K%s" : "%s\n", line.c_str());
        std::fflush(stderr);
    }
    void EndProgress() {
        std::lock_guard lock(mu_);
        if (terminal_) std::fputs("\r\033[K", stderr);
    }
    int Problems() const {
        std::lock_guard lock(mu_);
        return problems_;
    }

private:
    // Guards the count and keeps output whole: the workers and the progress thread report through
    // the same object.
    mutable std::mutex mu_;
    bool terminal_;
    int problems_ = 0;
};

// One address to fetch and what its body must be.
struct AddressCheck {
    std::string label;  // the list path it serves
    std::string url;
    // For a variant this is the compressed size. A 1000-byte file with a 400-byte deflate version
    // gives one check with size 1000, and another with size 400 and inflated_size 1000.
    int64_t size = 0;      // listed size of the body
    std::string md5;       // listed MD5 of the body ("" for a variant's, when not listed)
    bool variant = false;  // a zlib stream that must inflate to...
    int64_t inflated_size = 0;
    std::string inflated_md5;
    bool ranges = false;  // the launcher resumes it
};

// Raw body bytes counted and hashed on their way to the inflater.
class TeeReader final : public client::ByteReader {
public:
    TeeReader(client::ByteReader& source, int64_t limit, std::atomic<int64_t>& progress)
        : source_(source), limit_(limit), progress_(progress) {}
    // Hashes and counts each block before handing it on, and fails as soon as the count passes the
    // limit, so an endless body is not read to its end. With 100 bytes listed, blocks of 60 and 50
    // fail on the second, at 110; exactly 100 bytes pass.
    Result<size_t> Read(char* buffer, size_t size) override {
        auto got = source_.Read(buffer, size);
        if (!got) return got;
        md5.Update(std::string_view(buffer, *got));
        count += static_cast<int64_t>(*got);
        progress_ += static_cast<int64_t>(*got);
        if (count > limit_) {
            overlong = true;
            return Fail("the body is longer than listed");
        }
        return got;
    }
    platform::Md5 md5;
    int64_t count = 0;
    // Tells an overlong body from a broken connection, since the reader above may return the
    // failure in words of its own.
    bool overlong = false;

private:
    client::ByteReader& source_;
    int64_t limit_;
    std::atomic<int64_t>& progress_;
};

// Works in two phases. CheckClient and CheckLauncherDocument run on the calling thread, fetch the
// documents and gather addresses; CheckAddresses then fetches each address once from several
// threads. The address map has no lock, so nothing may be added once the second phase has begun.
class Checker {
public:
    Checker(std::string base, std::vector<const publish::Platform*> platforms, Reporter& reporter)
        : base_(std::move(base)), platforms_(std::move(platforms)), reporter_(reporter) {}

    void CheckClient(const std::string& name);
    void CheckLauncherDocument();
    void CheckAddresses();
    size_t AddressCount() const { return addresses_.size(); }

private:
    Result<std::string> GetDocument(const std::string& url, const std::string& what);
    void Add(const AddressCheck& check);
    // `resumable`: a client file, which the launcher resumes when it is large.
    void AddEntry(const model::CdnFile& entry, const std::string& label, bool resumable);
    void CheckOne(const AddressCheck& check);
    void CheckRange(const AddressCheck& check, const std::string& tail);

    std::string base_;
    std::vector<const publish::Platform*> platforms_;
    Reporter& reporter_;
    // Files shared by clients or platforms meet under one key and are downloaded once. The workers
    // hold pointers to the values, which stay put in a std::map.
    std::map<std::string, AddressCheck> addresses_;  // by URL
    std::atomic<int64_t> done_bytes_{0};
    std::atomic<size_t> done_{0};
};

Result<std::string> Checker::GetDocument(const std::string& url, const std::string& what) {
    hreq::Request req = hreq::Request::ReqTimeout(kDocumentTimeout);
    req.SetUrl(url);
    if (auto done = req.Do(); !done) return Fail(Errorf("{}: {}", what, done.error().Message()));
    auto body = req.BodyBytes();
    if (!body) return Fail(Errorf("{}: {}", what, body.error().Message()));
    // Anything but 200 stops here, so an error page is never handed to the JSON decoder.
    if (req.Code() != 200)
        return Fail(Errorf("{}: GET {} answered {}, not 200", what, url, req.Code()));
    return body;
}

// The first listing of an address decides what is checked. A later one that disagrees is reported
// at once, under its own label and the first one's.
void Checker::Add(const AddressCheck& check) {
    auto [it, added] = addresses_.emplace(check.url, check);
    if (added) return;
    const AddressCheck& seen = it->second;
    if (seen.size != check.size || seen.md5 != check.md5 || seen.variant != check.variant ||
        seen.inflated_md5 != check.inflated_md5)
        reporter_.Problem(fmt::format("{}: {} is also listed for {} with another size or MD5",
                                      check.label, check.url, seen.label));
    // One listing that the launcher resumes is enough to have range requests tried on the address.
    it->second.ranges = it->second.ranges || check.ranges;
}

// Adds the entry's own address, its deflate version and, by calling itself, each archive member
// with a label like "a.zip member b.jar". Problems in the entry are reported here without any
// fetch, and the rest of the entry is still added.
void Checker::AddEntry(const model::CdnFile& entry, const std::string& label, bool resumable) {
    if (!IsMd5Text(entry.md5))
        reporter_.Problem(
            fmt::format("{}: md5 \"{}\" is not 32 lower-case hex digits", label, entry.md5));
    if (entry.url.empty()) {
        reporter_.Problem(fmt::format("{}: no url", label));
    } else {
        // Range requests matter only for a file without versions that has at least kResumableSize
        // bytes: 5242880 bytes count, 5242879 do not.
        Add({label, entry.url, entry.size, entry.md5, false, 0, "",
             resumable && entry.versions.empty() && entry.size >= kResumableSize});
    }
    for (const auto& [name, v] : entry.versions) {
        // Versions under other names are passed over.
        if (name != "deflate") continue;
        if (v.url.empty()) {
            reporter_.Problem(fmt::format("{} (deflate): no url", label));
            continue;
        }
        // A variant's own MD5 may be missing. It is then left empty, and the check rests on the
        // compressed size and on the inflated bytes, which must match the entry itself.
        Add({label + " (deflate)", v.url, v.size, IsMd5Text(v.md5) ? v.md5 : "", true, entry.size,
             entry.md5, false});
    }
    for (const model::CdnFile& member : entry.contents)
        AddEntry(member, label + " member " + member.path, resumable);
}

// Goes through the list once per platform, as a launcher there would receive it. A list that
// cannot be fetched or decoded ends that platform's turn only; later findings are reported one by
// one without stopping.
void Checker::CheckClient(const std::string& name) {
    for (const publish::Platform* platform : platforms_) {
        const std::string what = fmt::format("{} {}", name, platform->key);
        const std::string url = hreq::UriAppendParams(base_ + "/3/client/" + name,
                                                      {{"arch", std::string(platform->key)}});
        auto text = GetDocument(url, what);
        if (!text) {
            reporter_.Problem(text.error().Message());
            continue;
        }
        model::ClientCdnResponse doc;
        if (auto decoded = json::Unmarshal(*text, doc); !decoded) {
            reporter_.Problem(
                fmt::format("{}: {} is not a file list: {}", what, url, decoded.error().Message()));
            continue;
        }
        model::CdnFileList list(doc.files);
        // Only this platform's part of "arch_files" is joined to the common files, so it does not
        // matter if the server ignores the query and sends every platform's files.
        if (auto it = doc.arch_files.find(std::string(platform->key)); it != doc.arch_files.end())
            list.Append(model::CdnFileList(it->second));
        // Only reported: nothing is stored under these paths here, so the other checks can go on.
        if (auto safe = client::CheckListedPaths(list); !safe)
            reporter_.Problem(fmt::format("{}: {}", what, safe.error().Message()));
        if (doc.version.empty() || !client::IsSafeRelativePath(doc.version))
            reporter_.Problem(
                fmt::format("{}: the version \"{}\" cannot name a folder", what, doc.version));
        const model::CdnFileList flat = list.Flatten();
        // Either of the platform's two java names will do here, in any path that holds the "jre"
        // name. The mark for an executable is asked further down only of the first name.
        const bool java =
            !doc.jre.empty() && std::any_of(flat.begin(), flat.end(), [&](const model::CdnFile& f) {
                return f.path.find(doc.jre) != std::string::npos &&
                       (f.path.ends_with(platform->java_names[0]) ||
                        f.path.ends_with(platform->java_names[1]));
            });
        if (!java)
            reporter_.Problem(
                fmt::format("{}: no {} in runtime \"{}\": the launcher cannot start the game", what,
                            platform->java_names[0], doc.jre));
        // A plain file keeps no mode of its own on the way; an archive member
        // keeps the one in its archive.
        for (const model::CdnFile& f : list) {
            const bool is_java = !doc.jre.empty() && f.path.find(doc.jre) != std::string::npos &&
                                 f.contents.empty() && f.path.ends_with(platform->java_names[0]);
            if (is_java && platform->run_bits && !f.executable)
                reporter_.Problem(fmt::format(
                    "{}: {} is not marked executable: the launcher cannot start the game", what,
                    f.path));
        }
        auto manifest = list.GetFile(name + "/manifest.json");
        if (!manifest) {
            reporter_.Problem(fmt::format(
                "{}: no {}/manifest.json in the list: every launch stops there", what, name));
        } else if (!manifest->url.empty()) {
            // A failed fetch is not reported at this point. The address is also added below, and
            // CheckOne reports it when it fetches the file again.
            auto bytes = GetDocument(manifest->url, name + "/manifest.json");
            client::ManifestTemplate data;
            data.client = name;
            data.version = doc.version;
            // A made-up home: only whether the manifest parses is of interest, and the result is
            // dropped.
            data.home = "/home/player/.tarnholt";
            if (bytes) {
                if (auto parsed = client::ParseManifest(*bytes, data); !parsed)
                    reporter_.Problem(fmt::format("{}/manifest.json: parse manifest.json: {}", name,
                                                  parsed.error().Message()));
            }
        }
        for (const model::CdnFile& entry : list) AddEntry(entry, entry.path, true);
    }
}

void Checker::CheckLauncherDocument() {
    const std::string url = base_ + "/3/launcher";
    auto text = GetDocument(url, "launcher document");
    if (!text) return reporter_.Problem(text.error().Message());
    std::vector<model::CdnFile> document;
    if (auto decoded = json::Unmarshal(*text, document); !decoded)
        return reporter_.Problem(fmt::format("launcher document: {} is not a list of files: {}",
                                             url, decoded.error().Message()));
    // Only the chosen platforms' builds are looked up; other entries of the document are not
    // checked.
    for (const publish::Platform* platform : platforms_) {
        const std::string path = publish::LauncherEntryPath(*platform);
        auto entry = model::CdnFileList(document).GetFile(path);
        if (!entry) {
            reporter_.Problem(fmt::format("launcher document: no {}: launchers on {} never update",
                                          path, platform->key));
            continue;
        }
        // The self-update fetches its build whole, every time.
        AddEntry(*entry, path, false);
    }
}

// Streams one body through the raw counter and, for a variant, the inflater on top of it, so a
// file is never held whole in memory. Size and MD5 are judged after the last byte, and only a body
// that matched goes on to the range request.
void Checker::CheckOne(const AddressCheck& check) {
    auto fail = [&](const std::string& what) {
        reporter_.Problem(fmt::format("{}: {}: {}", check.label, check.url, what));
    };
    hreq::Request req = hreq::Request::ReqTimeout(kFileTimeout);
    req.SetUrl(check.url);
    if (auto done = req.Do(); !done) return fail(done.error().Message());
    if (req.Code() != 200) return fail(fmt::format("answered {}, not 200", req.Code()));

    client::BodyReader body(req.Body());
    TeeReader raw(body, check.size, done_bytes_);
    std::string tail;
    std::string block(256 * 1024, '\0');
    auto keep_tail = [&](size_t n) {
        // Keeps the last 64 KiB seen: each block is appended and the excess cut from the front, so
        // the text never grows beyond one block more than that.
        if (!check.ranges) return;
        tail.append(block.data(), n);
        if (tail.size() > static_cast<size_t>(kRangeTail)) tail.erase(0, tail.size() - kRangeTail);
    };
    std::optional<Error> failure;
    if (check.variant) {
        auto inflater = client::ZlibReader::Open(raw);
        if (!inflater) return fail("does not inflate: " + inflater.error().Message());
        platform::Md5 inflated;
        int64_t inflated_size = 0;
        for (;;) {
            auto got = (*inflater)->Read(block.data(), block.size());
            // Asked first, because the inflater fails as well when the raw reader stops at the
            // limit, and its message would hide the real cause.
            if (!got && raw.overlong)
                return fail(fmt::format("more than the listed {} bytes served", check.size));
            if (!got) return fail("does not inflate: " + got.error().Message());
            if (*got == 0) break;
            inflated.Update(std::string_view(block.data(), *got));
            inflated_size += static_cast<int64_t>(*got);
        }
        // No return here: the served bytes are still compared with the variant's own size and MD5,
        // which shows whether the transfer or the listing is at odds.
        if (inflated_size != check.inflated_size || inflated.HexDigest() != check.inflated_md5)
            fail(fmt::format(
                "inflates to {} bytes with MD5 {}, the file is listed as {} bytes with MD5 {}",
                inflated_size, inflated.HexDigest(), check.inflated_size, check.inflated_md5));
    }
    // The rest of the body (all of it for a file fetched as it is).
    while (!failure) {
        // After a variant this reads what the inflater left over, so bytes behind the end of the
        // zlib stream still count towards size and MD5.
        auto got = raw.Read(block.data(), block.size());
        if (!got) {
            failure = got.error();
            break;
        }
        if (*got == 0) break;
        keep_tail(*got);
    }
    // An overlong body has set `failure` too, so this must come before the general message.
    if (raw.overlong) return fail(fmt::format("more than the listed {} bytes served", check.size));
    if (failure) return fail("body broken off: " + failure->Message());
    // Only a short body can get here, since a longer one has just returned.
    if (raw.count != check.size)
        return fail(fmt::format("{} bytes served, {} listed", raw.count, check.size));
    if (!check.md5.empty() && raw.md5.HexDigest() != check.md5)
        return fail(fmt::format("MD5 {} served, {} listed", raw.md5.HexDigest(), check.md5));
    if (!check.ranges) return;

    const hreq::HeaderMap* header = req.Header();
    // Without a header map, a blank iterator stands in; the test below asks for the map first and
    // so never compares it.
    auto accept = header ? header->find("Accept-Ranges") : hreq::HeaderMap::const_iterator();
    // Reported without returning: the range request is tried anyway, as a server may honour it
    // without announcing it.
    if (!header || accept == header->end() || accept->second.empty() ||
        accept->second.front() != "bytes")
        fail(fmt::format(
            "no \"Accept-Ranges: bytes\" answer header: the launcher cannot resume this {} file",
            Mebibytes(check.size)));
    // The first exchange is let go before the second one starts. The header came from this request
    // and is not used after this.
    req.Release();
    CheckRange(check, tail);
}

void Checker::CheckRange(const AddressCheck& check, const std::string& tail) {
    // The caller has checked that the body had the listed size, so the kept tail starts exactly
    // here. For 5242880 bytes and a full tail of 65536 the request says "bytes=5177344-".
    const int64_t offset = check.size - static_cast<int64_t>(tail.size());
    const std::string range = fmt::format("bytes={}-", offset);
    auto fail = [&](const std::string& what) {
        reporter_.Problem(
            fmt::format("{}: {}: a request for {} {}: the launcher cannot resume this {} file",
                        check.label, check.url, range, what, Mebibytes(check.size)));
    };
    hreq::Request req = hreq::Request::ReqTimeout(kDocumentTimeout);
    req.SetUrl(check.url);
    req.SetHeader("Range", range);
    if (auto done = req.Do(); !done) return fail("failed: " + done.error().Message());
    // A server that ignores the header answers 200 with the whole file; this is settled before the
    // body is asked for.
    if (req.Code() != 206) return fail(fmt::format("answered {}, not 206", req.Code()));
    auto body = req.BodyBytes();
    if (!body) return fail("broke off: " + body.error().Message());
    // Comparing the bytes themselves also catches a 206 that starts at the wrong offset or ends
    // early.
    if (*body != tail) return fail("answered other bytes than the file's end");
}

// Runs the gathered checks on kWorkers threads while another thread shows progress, and returns
// when all have ended. Every queue entry is in place before the first worker starts, so an empty
// queue means the work is done.
void Checker::CheckAddresses() {
    std::deque<const AddressCheck*> queue;
    int64_t total = 0;
    for (const auto& [url, check] : addresses_) {
        queue.push_back(&check);
        // Sums the sizes as served, compressed for variants, which is also what the raw readers
        // count. Bytes of range requests are in neither number.
        total += check.size;
    }
    std::mutex mu;
    std::condition_variable finished;
    bool over = false;
    std::thread progress([&] {
        ProgressPace pace(platform::IsTerminal(stderr));
        std::unique_lock lock(mu);
        // Wakes every 250 ms to ask the pace whether a line is due, and at once when `over` is
        // set.
        while (!finished.wait_for(lock, std::chrono::milliseconds(250), [&] { return over; })) {
            if (!pace.Due()) continue;
            reporter_.Progress(fmt::format("check-cdn: {} of {} addresses, {} of {}", done_.load(),
                                           addresses_.size(), Mebibytes(done_bytes_.load()),
                                           Mebibytes(total)));
        }
    });
    std::vector<std::thread> workers;
    std::mutex queue_mu;
    for (int i = 0; i < kWorkers; ++i)
        workers.emplace_back([&] {
            for (;;) {
                const AddressCheck* check = nullptr;
                {
                    // The lock covers only taking an entry; held any longer, it would make the
                    // downloads run one after another.
                    std::lock_guard lock(queue_mu);
                    if (queue.empty()) return;
                    check = queue.front();
                    queue.pop_front();
                }
                CheckOne(*check);
                // Counts finished checks, failed ones included, so the progress reaches the full
                // number.
                ++done_;
            }
        });
    for (std::thread& w : workers) w.join();
    {
        // Set under the mutex the progress thread waits with, so the change cannot fall between
        // its test and its sleep and be missed.
        std::lock_guard lock(mu);
        over = true;
    }
    finished.notify_all();
    // Joined before the line is wiped, or a last update could be drawn after it.
    progress.join();
    reporter_.EndProgress();
}

}  // namespace

// Returns 0 when nothing is wrong or help was asked for, 1 when problems were found, and 2 when
// the arguments cannot be used.
int RunCheckCdn(const Args& args) {
    FlagSet flags("check-cdn");
    std::string* cdn = flags.String("cdn", "", "base `address` of the delivery service");
    std::string* arch =
        flags.String("arch", "windows-amd64,linux-amd64", "`platforms` to check, comma-separated");
    auto parsed = flags.Parse(args);
    std::vector<const publish::Platform*> platforms;
    std::string unknown;
    // Cuts the list at commas and skips empty pieces. For the default text of 25 characters the
    // pieces start at 0 and 14; the next start, 26, is past the end and stops the loop.
    for (size_t start = 0; parsed && start <= arch->size();) {
        size_t end = arch->find(',', start);
        if (end == std::string::npos) end = arch->size();
        const std::string key = arch->substr(start, end - start);
        if (const publish::Platform* p = publish::FindPlatform(key))
            platforms.push_back(p);
        else if (!key.empty())
            unknown = key;
        start = end + 1;
    }
    // A list without any platform counts as wrong usage too, since the run would then check
    // nothing and still report no problems.
    if (!parsed || flags.Args().empty() || cdn->empty() || platforms.empty() || !unknown.empty()) {
        const bool help = !parsed && FlagSet::IsHelpRequest(parsed.error());
        if (!parsed && !help) std::fprintf(stderr, "%s\n", parsed.error().Message().c_str());
        if (!unknown.empty())
            std::fprintf(
                stderr,
                "unknown platform \"%s\" in -arch: windows-amd64 and linux-amd64 are published\n",
                unknown.c_str());
        std::fprintf(help ? stdout : stderr, "%sFlags:\n%s", kUsage, flags.Defaults().c_str());
        return help ? 0 : 2;
    }
    // Trailing slashes are dropped because the document paths added to it begin with one.
    std::string base = *cdn;
    while (base.ends_with('/')) base.pop_back();
    // The request layer logs every exchange; here only problems matter.
    logger::ResetForTest(std::make_shared<DiscardWriter>());

    Reporter reporter(platform::IsTerminal(stderr));
    // The checker keeps a reference to the reporter, which therefore has to be declared before it.
    Checker checker(base, platforms, reporter);
    for (const std::string& client : flags.Args()) checker.CheckClient(client);
    checker.CheckLauncherDocument();
    // Comes last: it fetches only what the documents above have listed.
    checker.CheckAddresses();
    const int problems = reporter.Problems();
    if (problems == 0) {
        std::printf("check-cdn: no problems: %zu clients, %zu addresses\n", flags.Args().size(),
                    checker.AddressCount());
        return 0;
    }
    std::printf("check-cdn: %d problem%s, %zu addresses checked\n", problems,
                problems == 1 ? "" : "s", checker.AddressCount());
    return 1;
}

}  // namespace tarnholt::tool
