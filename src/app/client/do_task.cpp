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

// One attempt at one listed file, in four stages: open the body (request,
// status, range), open the sink (fresh or resuming), pump the body through
// the reader chain into the file with its MD5, then verify and record. A
// stage that fails leaves the outcome in `result_` and the attempt ends.
class TransferAttempt {
public:
    TransferAttempt(Client& session, const ContextPtr& ctx, downtask& task)
        : session_(session),
          ctx_(ctx),
          task_(task),
          path_(task.in.Path),
          variant_(task.deflateVariant()),
          url_(variant_ ? variant_->URL : task.in.URL),
          attempt_(WithCancel(ctx)),
          end_{attempt_.cancel},
          stall_(session.stallTimeout, attempt_.cancel),
          req_(attempt_.ctx),
          resumed_(task.resume),
          startOffset_(task.resume ? task.resumeOffset : 0) {}
    TransferAttempt(const TransferAttempt&) = delete;
    TransferAttempt& operator=(const TransferAttempt&) = delete;

    attemptResult Run() {
        try {
            if (openBody() && openSink() && pump()) verify();
        } catch (const std::exception& e) {
            fail(Errorf("download {}: {}", path_, e.what()), false);
        }
        return result_;
    }

private:
    bool fail(Error err, bool retryable) {
        result_.err = std::move(err);
        result_.retryable = retryable;
        return false;
    }

    // A quiet server is a network fault like any other: the retry rules take
    // over. Cancellation by the player stays cancellation.
    Error networkError(const Error& err) const {
        if (stall_.Stalled() && !ctx_->Done())
            return Errorf("no data received for {}", FormatDuration(stall_.Limit()));
        return err;
    }

    bool openBody() {
        req_.SetUrl(url_);
        if (resumed_) req_.SetHeader("Range", fmt::format("bytes={}-", task_.resumeOffset));
        TLOG("Downloading {} from {}", path_, url_);
        stall_.Waiting();
        auto done = req_.Do();
        stall_.Arrived();
        if (!done)
            return fail(Wrapf(networkError(done.error()), "file request failed {}: {}", path_),
                        true);
        if (const int want = resumed_ ? 206 : 200; req_.Code() != want)
            return fail(Errorf("invalid status code from {}: {}", url_, req_.Code()), true);
        return true;
    }

    bool openSink() {
        if (auto made = makeDirs(PathFromUtf8(task_.out).parent_path()); !made)
            return fail(Wrapf(made.error(), "could not create dir for {}: {}", task_.out), false);
        if (resumed_) {
            // The file may have grown past its record before a kill: the
            // record is what is known to be good.
            std::error_code ec;
            fs::resize_file(PathFromUtf8(task_.out), static_cast<uintmax_t>(task_.resumeOffset),
                            ec);
            if (ec) return fail(Errorf("truncate {}: {}", task_.out, ec.message()), false);
        }
        auto opened =
            resumed_ ? FileWriter::OpenExisting(task_.out) : FileWriter::Create(task_.out);
        if (!opened) return fail(opened.error(), false);
        file_ = std::move(*opened);
        if (resumed_) {
            if (auto sought = file_->SeekEnd(); !sought) return fail(sought.error(), false);
            TLOG("Resuming {} from offset {}", path_, task_.resumeOffset);
        }
        return true;
    }

    bool pump() {
        BodyReader body(req_.Body());
        stallReader watched(body, stall_);
        countingReader counted(watched, [this](int64_t n) {
            session_.downBytes.fetch_add(n);
            result_.received += n;
        });
        // Nothing beyond a listed size reaches the disk, however much the
        // server sends or the stream inflates to. An entry listed without a
        // size has nothing to hold it to: its MD5 judges it.
        ByteReader* source = &counted;
        std::optional<cappedReader> capped;
        if (const int64_t listed = variant_ ? variant_->Size : task_.in.Size; listed > 0) {
            capped.emplace(counted, variant_ ? listed : listed - startOffset_, "body");
            source = &*capped;
        }
        std::unique_ptr<ZlibReader> inflater;
        std::optional<cappedReader> cappedInflated;
        if (variant_) {
            auto started = ZlibReader::Open(*source);
            if (!started) return fail(started.error(), false);
            inflater = std::move(*started);
            source = inflater.get();
            if (task_.in.Size > 0) {
                cappedInflated.emplace(*inflater, task_.in.Size, "inflated content");
                source = &*cappedInflated;
            }
        }
        // A kill or a crash mid-transfer keeps what already reached the disk.
        const bool resumable = task_.canResume() && (resumed_ || acceptsRanges(req_));
        CopyCheckpoint checkpoint;
        if (resumable)
            checkpoint = [this](int64_t written) { task_.saveResume(startOffset_ + written); };
        const bool large = task_.in.Size - startOffset_ >= kHashAsideFrom;
        CopyResult copied = copyWithMd5(*source, *file_, md5_, checkpoint, large);
        if (!copied.err) {
            if (auto closed = file_->Close(); !closed) copied.err = closed.error();
        }
        result_.written = copied.written;
        if (!copied.err) return true;

        (void)file_->Close();
        if (copied.err->As<OverlongContent>()) {
            std::error_code ec;
            fs::remove(PathFromUtf8(task_.out), ec);
            task_.removeResume();
            return fail(Wrapf(*copied.err, "download {} error: {}", path_), false);
        }
        if (copied.written > 0 && resumable) task_.saveResume(startOffset_ + copied.written);
        return fail(Wrapf(networkError(*copied.err), "download {} error: {}", path_), true);
    }

    bool verify() {
        RecordRemover removeRecord(task_);
        const auto& snapshot = session_.snapshot;
        std::string sum;
        if (resumed_) {
            // The hasher saw only the tail: the whole file has to be read again.
            auto whole = snapshot ? snapshot->FileMd5(path_) : hashFile(task_.out);
            if (!whole)
                return fail(Wrapf(whole.error(), "verify downloaded file {} error: {}", task_.out),
                            false);
            sum = *whole;
        } else {
            sum = md5_.HexDigest();
        }

        if (sum == task_.in.MD5) {
            if (!snapshot) return true;
            if (auto remembered = snapshot->RememberMd5(path_, sum); !remembered)
                return fail(
                    Wrapf(remembered.error(), "verify downloaded file {} error: {}", task_.out),
                    false);
            return true;
        }
        std::error_code ec;
        if (fs::remove(PathFromUtf8(task_.out), ec) && snapshot) snapshot->Forgot(path_);
        return fail(Errorf("md5 for downloaded file {} {} is differs from expected {}", path_, sum,
                           task_.in.MD5),
                    true);
    }

    Client& session_;
    const ContextPtr& ctx_;
    downtask& task_;
    const std::string& path_;
    const model::CdnFile* variant_;
    const std::string& url_;
    CancelableContext attempt_;
    // Ends the attempt's context after everything that uses it is gone.
    struct End {
        CancelFunc cancel;
        ~End() { cancel(); }
    } end_;
    StallWatch stall_;
    hreq::Request req_;
    const bool resumed_;
    const int64_t startOffset_;
    std::unique_ptr<FileWriter> file_;
    platform::Md5 md5_;
    attemptResult result_;
};

}  // namespace

attemptResult Client::downDoTask(const ContextPtr& ctx, downtask& task) {
    // Setting out (a thread for the stall watch) can fail too.
    try {
        return TransferAttempt(*this, ctx, task).Run();
    } catch (const std::exception& e) {
        attemptResult failed;
        failed.err = Errorf("download {}: {}", task.in.Path, e.what());
        return failed;
    }
}

}  // namespace tarnholt::client
