#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <system_error>

#include "app/client/body_chain.h"
#include "app/client/client.h"
#include "app/client/hash_file.h"
#include "app/client/snapshot.h"
#include "app/client/stall_watch.h"
#include "base/duration.h"
#include "base/path.h"
#include "hreq/request.h"
#include "logger/logger.h"
#include "platform/md5.h"

namespace tarnholt::client {
namespace {

namespace fs = std::filesystem;

// Like Go's os.MkdirAll with rwxr-x---: new folders get those bits less the
// umask, existing ones are left as they are.
Status makeDirs(const fs::path& dir) {
    if (dir.empty()) return {};
    std::error_code ec;
    const auto status = fs::status(dir, ec);
    if (fs::is_directory(status)) return {};
    if (fs::exists(status)) return Fail(Errorf("mkdir {}: not a directory", PathToUtf8(dir)));
    if (const fs::path parent = dir.parent_path(); parent != dir) {
        if (auto made = makeDirs(parent); !made) return made;
    }
    if (!fs::create_directory(dir, ec)) {
        if (!ec || fs::is_directory(dir)) return {};  // made meanwhile by another worker
        return Fail(Errorf("mkdir {}: {}", PathToUtf8(dir), ec.message()));
    }
    fs::permissions(dir, fs::perms::group_write | fs::perms::others_all, fs::perm_options::remove,
                    ec);
    return {};
}

// From this size a file's MD5 runs beside its transfer; below it a thread
// costs more than the overlap gains.
constexpr int64_t kHashAsideFrom = 8 * 1024 * 1024;

bool acceptsRanges(const hreq::Request& req) {
    const hreq::HeaderMap* header = req.Header();
    if (!header) return false;
    auto it = header->find("Accept-Ranges");
    return it != header->end() && !it->second.empty() && it->second.front() == "bytes";
}

// Forgets the resume record however the attempt ends once the body is in.
class RecordRemover {
public:
    explicit RecordRemover(downtask& task) : task_(task) {}
    ~RecordRemover() { task_.removeResume(); }
    RecordRemover(const RecordRemover&) = delete;
    RecordRemover& operator=(const RecordRemover&) = delete;

private:
    downtask& task_;
};

}  // namespace

attemptResult Client::downDoTask(const ContextPtr& ctx, downtask& task) {
    attemptResult result;
    auto fail = [&](Error err, bool retryable) {
        result.err = std::move(err);
        result.retryable = retryable;
        return result;
    };
    try {
        const std::string& path = task.in.Path;
        const model::CdnFile* variant = task.deflateVariant();
        const std::string& url = variant ? variant->URL : task.in.URL;

        CancelableContext attempt = WithCancel(ctx);
        struct EndAttempt {
            CancelFunc cancel;
            ~EndAttempt() { cancel(); }
        } endAttempt{attempt.cancel};
        StallWatch stall(stallTimeout, attempt.cancel);
        // A quiet server is a network fault like any other: the retry rules
        // take over. Cancellation by the player stays cancellation.
        auto networkError = [&](const Error& err) {
            if (stall.Stalled() && !ctx->Done())
                return Errorf("no data received for {}", FormatDuration(stall.Limit()));
            return err;
        };

        hreq::Request req(attempt.ctx);
        req.SetUrl(url);
        if (task.resume) req.SetHeader("Range", fmt::format("bytes={}-", task.resumeOffset));
        TLOG("Downloading {} from {}", path, url);
        stall.Waiting();
        auto done = req.Do();
        stall.Arrived();
        if (!done)
            return fail(Wrapf(networkError(done.error()), "file request failed {}: {}", path),
                        true);
        if (const int want = task.resume ? 206 : 200; req.Code() != want)
            return fail(Errorf("invalid status code from {}: {}", url, req.Code()), true);

        if (auto made = makeDirs(PathFromUtf8(task.out).parent_path()); !made)
            return fail(Wrapf(made.error(), "could not create dir for {}: {}", task.out), false);
        const bool resumed = task.resume;
        const int64_t startOffset = resumed ? task.resumeOffset : 0;
        if (resumed) {
            // The file may have grown past its record before a kill: the
            // record is what is known to be good.
            std::error_code ec;
            fs::resize_file(PathFromUtf8(task.out), static_cast<uintmax_t>(task.resumeOffset), ec);
            if (ec) return fail(Errorf("truncate {}: {}", task.out, ec.message()), false);
        }
        auto opened = resumed ? FileWriter::OpenExisting(task.out) : FileWriter::Create(task.out);
        if (!opened) return fail(opened.error(), false);
        FileWriter& file = **opened;
        if (resumed) {
            if (auto sought = file.SeekEnd(); !sought) return fail(sought.error(), false);
            TLOG("Resuming {} from offset {}", path, task.resumeOffset);
        }

        BodyReader body(req.Body());
        stallReader watched(body, stall);
        countingReader counted(watched, [this, &result](int64_t n) {
            downBytes.fetch_add(n);
            result.received += n;
        });
        // Nothing beyond a listed size reaches the disk, however much the
        // server sends or the stream inflates to. An entry listed without a
        // size has nothing to hold it to: its MD5 judges it.
        ByteReader* source = &counted;
        std::optional<cappedReader> capped;
        if (const int64_t listed = variant ? variant->Size : task.in.Size; listed > 0) {
            capped.emplace(counted, variant ? listed : listed - startOffset, "body");
            source = &*capped;
        }
        std::unique_ptr<ZlibReader> inflater;
        std::optional<cappedReader> cappedInflated;
        if (variant) {
            auto started = ZlibReader::Open(*source);
            if (!started) return fail(started.error(), false);
            inflater = std::move(*started);
            source = inflater.get();
            if (task.in.Size > 0) {
                cappedInflated.emplace(*inflater, task.in.Size, "inflated content");
                source = &*cappedInflated;
            }
        }
        // A kill or a crash mid-transfer keeps what already reached the disk.
        const bool resumable = task.canResume() && (resumed || acceptsRanges(req));
        CopyCheckpoint checkpoint;
        if (resumable)
            checkpoint = [&task, startOffset](int64_t written) {
                task.saveResume(startOffset + written);
            };
        platform::Md5 md5;
        const bool large = task.in.Size - startOffset >= kHashAsideFrom;
        CopyResult copied = copyWithMd5(*source, file, md5, checkpoint, large);
        if (!copied.err) {
            if (auto closed = file.Close(); !closed) copied.err = closed.error();
        }
        result.written = copied.written;
        if (copied.err) {
            (void)file.Close();
            if (copied.err->As<OverlongContent>()) {
                std::error_code ec;
                fs::remove(PathFromUtf8(task.out), ec);
                task.removeResume();
                return fail(Wrapf(*copied.err, "download {} error: {}", path), false);
            }
            if (copied.written > 0 && resumable) task.saveResume(startOffset + copied.written);
            return fail(Wrapf(networkError(*copied.err), "download {} error: {}", path), true);
        }

        RecordRemover removeRecord(task);
        std::string sum;
        if (resumed) {
            // The hasher saw only the tail: the whole file has to be read again.
            auto whole = snapshot ? snapshot->FileMd5(path) : hashFile(task.out);
            if (!whole)
                return fail(Wrapf(whole.error(), "verify downloaded file {} error: {}", task.out),
                            false);
            sum = *whole;
        } else {
            sum = md5.HexDigest();
        }

        if (sum == task.in.MD5) {
            if (snapshot) {
                if (auto remembered = snapshot->RememberMd5(path, sum); !remembered)
                    return fail(
                        Wrapf(remembered.error(), "verify downloaded file {} error: {}", task.out),
                        false);
            }
            return result;
        }
        std::error_code ec;
        if (fs::remove(PathFromUtf8(task.out), ec) && snapshot) snapshot->Forgot(path);
        return fail(Errorf("md5 for downloaded file {} {} is differs from expected {}", path, sum,
                           task.in.MD5),
                    true);
    } catch (const std::exception& e) {
        return fail(Errorf("download {}: {}", task.in.Path, e.what()), false);
    }
}

}  // namespace tarnholt::client
