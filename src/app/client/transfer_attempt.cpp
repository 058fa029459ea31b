#include "app/client/transfer_attempt.h"

#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <system_error>

#include "app/client/hash_file.h"
#include "app/client/session.h"
#include "app/client/snapshot.h"
#include "base/duration.h"
#include "base/path.h"
#include "logger/logger.h"

namespace tarnholt::client {
namespace {

namespace fs = std::filesystem;

// Like Go's os.MkdirAll with rwxr-x---: new folders get those bits less the
// umask, existing ones are left as they are.
Status MakeDirs(const fs::path& dir) {
    if (dir.empty()) return {};
    std::error_code ec;
    const auto status = fs::status(dir, ec);
    if (fs::is_directory(status)) return {};
    if (fs::exists(status)) return Fail(Errorf("mkdir {}: not a directory", PathToUtf8(dir)));
    if (const fs::path parent = dir.parent_path(); parent != dir) {
        TARNHOLT_RETURN_IF_ERROR(MakeDirs(parent));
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

bool AcceptsRanges(const hreq::Request& req) {
    const hreq::HeaderMap* header = req.Header();
    if (!header) return false;
    auto it = header->find("Accept-Ranges");
    return it != header->end() && !it->second.empty() && it->second.front() == "bytes";
}

// Forgets the resume record however the attempt ends once the body is in.
class RecordRemover {
public:
    explicit RecordRemover(DownloadTask& task) : task_(task) {}
    ~RecordRemover() { task_.RemoveResume(); }
    RecordRemover(const RecordRemover&) = delete;
    RecordRemover& operator=(const RecordRemover&) = delete;

private:
    DownloadTask& task_;
};

}  // namespace

TransferAttempt::TransferAttempt(Session& session, PreparationRun& run, const ContextPtr& ctx,
                                 DownloadTask& task)
    : run_(run),
      ctx_(ctx),
      task_(task),
      path_(task.in.path),
      variant_(task.DeflateVariant()),
      url_(variant_ ? variant_->url : task.in.url),
      attempt_(WithCancel(ctx)),
      end_{attempt_.cancel},
      stall_(session.stall_timeout, attempt_.cancel),
      req_(attempt_.ctx),
      resumed_(task.resume),
      start_offset_(task.resume ? task.resume_offset : 0) {}

AttemptResult TransferAttempt::Run() {
    try {
        result_.status = RunStages();
    } catch (const std::exception& e) {
        result_.status = Fail(Errorf("download {}: {}", path_, e.what()));
    }
    return result_;
}

Status TransferAttempt::RunStages() {
    TARNHOLT_RETURN_IF_ERROR(OpenBody());
    TARNHOLT_RETURN_IF_ERROR(OpenSink());
    TARNHOLT_RETURN_IF_ERROR(Pump());
    return Verify();
}

Error TransferAttempt::NetworkError(const Error& err) const {
    if (stall_.Stalled() && !ctx_->Done())
        return Errorf("no data received for {}", FormatDuration(stall_.Limit()));
    return err;
}

Status TransferAttempt::OpenBody() {
    req_.SetUrl(url_);
    if (resumed_) req_.SetHeader("Range", fmt::format("bytes={}-", task_.resume_offset));
    TLOG("Downloading {} from {}", path_, url_);
    stall_.Waiting();
    auto done = req_.Do();
    stall_.Arrived();
    if (!done)
        return Fail(
            Transient(Wrapf(NetworkError(done.error()), "file request failed {}: {}", path_)));
    if (const int want = resumed_ ? 206 : 200; req_.Code() != want)
        return Fail(Transient(Errorf("invalid status code from {}: {}", url_, req_.Code())));
    return {};
}

Status TransferAttempt::OpenSink() {
    TARNHOLT_RETURN_IF_ERROR(MakeDirs(PathFromUtf8(task_.out).parent_path()),
                             "could not create dir for {}: {}", task_.out);
    if (resumed_) {
        // The file may have grown past its record before a kill: the
        // record is what is known to be good.
        std::error_code ec;
        fs::resize_file(PathFromUtf8(task_.out), static_cast<uintmax_t>(task_.resume_offset), ec);
        if (ec) return Fail(Errorf("truncate {}: {}", task_.out, ec.message()));
    }
    TARNHOLT_ASSIGN_OR_RETURN(auto opened, resumed_ ? FileWriter::OpenExisting(task_.out)
                                                    : FileWriter::Create(task_.out));
    file_ = std::move(opened);
    if (resumed_) {
        TARNHOLT_RETURN_IF_ERROR(file_->SeekEnd());
        TLOG("Resuming {} from offset {}", path_, task_.resume_offset);
    }
    return {};
}

Status TransferAttempt::Pump() {
    BodyReader body(req_.Body());
    StallReader watched(body, stall_);
    CountingReader counted(watched, [this](int64_t n) {
        run_.received_bytes.fetch_add(n);
        result_.received += n;
    });
    // Nothing beyond a listed size reaches the disk, however much the
    // server sends or the stream inflates to. An entry listed without a
    // size has nothing to hold it to: its MD5 judges it.
    ByteReader* source = &counted;
    std::optional<CappedReader> capped;
    if (const int64_t listed = variant_ ? variant_->size : task_.in.size; listed > 0) {
        capped.emplace(counted, variant_ ? listed : listed - start_offset_, "body");
        source = &*capped;
    }
    std::unique_ptr<ZlibReader> inflater;
    std::optional<CappedReader> capped_inflated;
    if (variant_) {
        TARNHOLT_ASSIGN_OR_RETURN(auto started, ZlibReader::Open(*source));
        inflater = std::move(started);
        source = inflater.get();
        if (task_.in.size > 0) {
            capped_inflated.emplace(*inflater, task_.in.size, "inflated content");
            source = &*capped_inflated;
        }
    }
    // A kill or a crash mid-transfer keeps what already reached the disk.
    const bool resumable = task_.CanResume() && (resumed_ || AcceptsRanges(req_));
    CopyCheckpoint checkpoint;
    if (resumable)
        checkpoint = [this](int64_t written) { task_.SaveResume(start_offset_ + written); };
    const bool large = task_.in.size - start_offset_ >= kHashAsideFrom;
    Progress<int64_t> copied = CopyWithMd5(*source, *file_, md5_, checkpoint, large);
    if (copied.status) copied.status = file_->Close();
    result_.count = copied.count;
    if (copied.status) return {};

    // The copy's failure is the one to report; the file is closed for
    // the next attempt only.
    (void)file_->Close();
    const Error& err = copied.status.error();
    if (err.As<OverlongContent>()) {
        std::error_code ec;
        fs::remove(PathFromUtf8(task_.out), ec);
        task_.RemoveResume();
        return Fail(Wrapf(err, "download {} error: {}", path_));
    }
    if (copied.count > 0 && resumable) task_.SaveResume(start_offset_ + copied.count);
    return Fail(Transient(Wrapf(NetworkError(err), "download {} error: {}", path_)));
}

Status TransferAttempt::Verify() {
    RecordRemover remove_record(task_);
    const auto& snapshot = run_.snapshot;
    std::string sum;
    if (resumed_) {
        // The hasher saw only the tail: the whole file has to be read again.
        TARNHOLT_ASSIGN_OR_RETURN(auto whole,
                                  snapshot ? snapshot->FileMd5(path_) : HashFile(task_.out),
                                  "verify downloaded file {} error: {}", task_.out);
        sum = whole;
    } else {
        sum = md5_.HexDigest();
    }

    if (sum == task_.in.md5) {
        if (!snapshot) return {};
        TARNHOLT_RETURN_IF_ERROR(snapshot->RememberMd5(path_, sum),
                                 "verify downloaded file {} error: {}", task_.out);
        return {};
    }
    std::error_code ec;
    if (fs::remove(PathFromUtf8(task_.out), ec) && snapshot) snapshot->Forgot(path_);
    return Fail(Transient(Errorf("md5 for downloaded file {} {} is differs from expected {}", path_,
                                 sum, task_.in.md5)));
}

AttemptResult Session::DownDoTask(const ContextPtr& ctx, PreparationRun& run, DownloadTask& task) {
    // Setting out (a thread for the stall watch) can fail too.
    try {
        return TransferAttempt(*this, run, ctx, task).Run();
    } catch (const std::exception& e) {
        AttemptResult failed;
        failed.status = Fail(Errorf("download {}: {}", task.in.path, e.what()));
        return failed;
    }
}

}  // namespace tarnholt::client
