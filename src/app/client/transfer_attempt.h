// One attempt at one listed file, in four stages: open the body (request,
// status, range), open the sink (fresh or resuming), pump the body through
// the reader chain into the file with its MD5, then verify and record. Run()
// takes them in order and ends at the first that fails; a test may drive the
// stages one by one, each after those before it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "app/client/body_chain.h"
#include "app/client/download_task.h"
#include "app/client/preparation_run.h"
#include "app/client/stall_watch.h"
#include "base/context.h"
#include "base/error.h"
#include "hreq/request.h"
#include "model/cdn.h"
#include "platform/md5.h"

namespace tarnholt::client {

class Session;

// Lives on the worker thread that runs it. Faults of the network and of the
// content are marked Transient; faults of the disk and cancellation are not.
class TransferAttempt {
public:
    TransferAttempt(Session& session, PreparationRun& run, const ContextPtr& ctx,
                    DownloadTask& task);
    TransferAttempt(const TransferAttempt&) = delete;
    TransferAttempt& operator=(const TransferAttempt&) = delete;

    AttemptResult Run();

    // Requests the body (a range when resuming) and checks the status: 200
    // for a fresh transfer, 206 for a resumed one.
    Status OpenBody();
    // Creates the folders and the file, or reopens the partial file cut back
    // to its record.
    Status OpenSink();
    // Copies the body into the file through the size caps and the inflater,
    // hashing on the way and checkpointing the resume record.
    Status Pump();
    // Compares the MD5 with the list's and remembers it in the snapshot; a
    // mismatched file is deleted.
    Status Verify();

private:
    Status RunStages();
    // A quiet server is a network fault like any other: the retry rules take
    // over. Cancellation by the player stays cancellation.
    Error NetworkError(const Error& err) const;

    PreparationRun& run_;
    const ContextPtr& ctx_;
    DownloadTask& task_;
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
    const int64_t start_offset_;
    std::unique_ptr<FileWriter> file_;
    platform::Md5 md5_;
    AttemptResult result_;
};

}  // namespace tarnholt::client
