/*
 * Runs the client's downloads against a local HTTP server that refuses, cuts, stalls or corrupts
 * answers on request. The tests enter at several depths: the resume record of a task, the opening
 * of one body, a single attempt through DownDoTask, and a whole batch with its workers and
 * retries. They compare what the client leaves behind (file, resume record, snapshot entry, byte
 * counter) with the requests and Range headers the server saw. Where an answer is held, the batch
 * runs on its own thread while the test waits for the hold, acts and then releases or cancels. The
 * copy loop that writes and hashes is also driven alone, from a reader in memory.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "app/client/body_chain.h"
#include "app/client/download_task.h"
#include "app/client/session.h"
#include "app/client/snapshot.h"
#include "app/client/transfer_attempt.h"
#include "base/context.h"
#include "base/path.h"
#include "client/transfer_server.h"
#include "platform/md5.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "support/zlib_compress.h"

namespace tarnholt::client {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using platform::Md5Hex;
using testing::LogCapture;
using testing::PatternBytes;
using testing::ReadFile;
using testing::ServedFile;
using testing::TempDir;
using testing::TransferServer;
using testing::WriteFile;

constexpr int64_t kMiB = 1024 * 1024;

// The resume record exactly as it stands on disk, since tests compare it byte for byte as well as
// feed it to LoadResume. "saved" is the number of leading bytes of the partial file that the
// record covers.
std::string RecordText(const std::string& md5, int64_t saved) {
    return R"({"md5":")" + md5 + R"(","saved":)" + std::to_string(saved) + "}";
}

// Waits for a condition another thread makes true; the bound is only a guard
// against a hang.
template <class Condition>
bool Eventually(Condition condition) {
    for (auto until = std::chrono::steady_clock::now() + 20s;
         std::chrono::steady_clock::now() < until;) {
        if (condition()) return true;
        std::this_thread::sleep_for(2ms);
    }
    // One more look after the deadline, so a condition that came true during the last sleep still
    // counts.
    return condition();
}

// Ties a session, the state of one run and a test server to one temporary home. The constructor
// gives the run a snapshot on that home, through which tests see what a download remembered or
// forgot.
class TransferTest : public ::testing::Test {
protected:
    TransferTest() {
        client_.home = home_.Str();
        run_.snapshot = std::make_shared<Snapshot>(home_.Str(), "dawn");
        // The default pause between attempts would only make the retry tests slow; how many
        // attempts are made does not depend on it.
        client_.retry_pause = 1ms;
    }

    // An entry of the file list served by the test server at "/<path>".
    model::CdnFile Entry(const std::string& path, const std::string& content) const {
        // Describes the content without serving it, which lets a test list a plain file that only
        // its compressed variant can deliver.
        model::CdnFile file;
        file.path = path;
        file.size = static_cast<int64_t>(content.size());
        file.md5 = Md5Hex(content);
        file.url = server_.Url("/" + path);
        return file;
    }
    model::CdnFile Serve(const std::string& path, const std::string& content,
                         ServedFile options = {}) {
        // Size and bytes come from `content`, and the options are copied one by one: size, fill
        // and piece_pause set by a caller have no effect, and a new option needs a line here.
        ServedFile served = ServedFile::Bytes(content);
        served.accept_ranges = options.accept_ranges;
        served.ignore_range = options.ignore_range;
        served.statuses = options.statuses;
        served.cut_after = options.cut_after;
        served.cut_count = options.cut_count;
        served.corrupt_count = options.corrupt_count;
        served.hold_after = options.hold_after;
        served.hold_answer = options.hold_answer;
        server_.Serve("/" + path, std::move(served));
        return Entry(path, content);
    }
    // The task starts as a fresh download, whatever lies on disk. A test that wants to resume
    // calls LoadResume or sets the fields itself.
    DownloadTask Task(const model::CdnFile& file) const {
        return DownloadTask{file, PathToUtf8(home_.Path() / file.path)};
    }

    std::string Remembered(const std::string& path) const {
        // With false the entry is returned even when its file is gone, so an empty answer means
        // that the entry itself was forgotten.
        return run_.snapshot->FileMd5Cached(path, false);
    }

    // Runs the batch on its own thread; the future is ready when it returns.
    std::future<Status> RunAsync(ContextPtr ctx) {
        // A future from std::async waits in its destructor, so a test that leaves early on a
        // failed assertion still blocks until the batch returns, and the members used here are not
        // destroyed under it.
        return std::async(std::launch::async,
                          [this, ctx] { return client_.DownProcessTasksBatch(ctx, run_); });
    }

    // Members go in reverse order: the run and the session before the server, and the folder last,
    // when none of the others is left to use it.
    TempDir home_;
    TransferServer server_;
    Session client_;
    PreparationRun run_;
    LogCapture log_;
};

TEST(DownloadTask, ResumeEligibilityAndRemainingBytes) {
    model::CdnFile deflate{.path = "a.bin.z", .size = 1000};
    struct Case {
        int64_t size;
        bool variant;
        bool can_resume;
        int64_t remaining;
    } cases[] = {
        {4 * kMiB, false, false, 4 * kMiB},
        {5 * kMiB - 1, false, false, 5 * kMiB - 1},
        {5 * kMiB, false, true, 5 * kMiB},
        {6 * kMiB, true, false, 1000},
    };
    // Resuming begins at exactly 5 MiB; one byte less is fetched whole. A compressed variant rules
    // it out even at 6 MiB and makes the remaining bytes those of the variant, here 1000.
    for (const Case& c : cases) {
        DownloadTask t;
        t.in.size = c.size;
        if (c.variant) t.in.versions["deflate"] = deflate;
        EXPECT_EQ(t.CanResume(), c.can_resume) << c.size;
        EXPECT_EQ(t.RemainingBytes(), c.remaining) << c.size;
    }
    DownloadTask resumed;
    resumed.in.size = 6 * kMiB;
    resumed.resume = true;
    resumed.resume_offset = 2 * kMiB;
    EXPECT_EQ(resumed.RemainingBytes(), 4 * kMiB);
}

TEST(DownloadTask, LoadResumeKeepsOnlyRecordsThatMatch) {
    TempDir dir;
    const std::string md5 = "0123456789abcdef0123456789abcdef";
    // A record counts if its MD5 is the listed one and the partial file has at least the bytes it
    // claims. With 1000 recorded, 1000 or 1500 bytes on disk resume at 1000, while 999 do not and
    // the record is deleted. Without a partial file, or with a listed size too small to resume,
    // the record is passed over and stays.
    struct Case {
        const char* name;
        int64_t size;     // the list's size
        int64_t partial;  // bytes on disk, -1: no partial file
        std::string record;
        bool resumes;
        bool record_kept;
    } cases[] = {
        {"valid", 6 * kMiB, 1000, RecordText(md5, 1000), true, true},
        {"md5 changed", 6 * kMiB, 1000, RecordText("ffffffffffffffffffffffffffffffff", 1000), false,
         false},
        {"shorter than its record", 6 * kMiB, 999, RecordText(md5, 1000), false, false},
        {"longer than its record", 6 * kMiB, 1500, RecordText(md5, 1000), true, true},
        {"undecodable", 6 * kMiB, 1000, "{\"md5\":", false, false},
        {"no partial file", 6 * kMiB, -1, RecordText(md5, 1000), false, true},
        {"too small to resume", 4 * kMiB, 1000, RecordText(md5, 999), false, true},
    };
    for (const Case& c : cases) {
        const fs::path out = dir / c.name;
        if (c.partial >= 0) WriteFile(out, std::string(static_cast<size_t>(c.partial), 'x'));
        WriteFile(out.string() + ".download", c.record);

        DownloadTask t;
        t.in.size = c.size;
        t.in.md5 = md5;
        t.out = PathToUtf8(out);
        t.LoadResume();
        EXPECT_EQ(t.resume, c.resumes) << c.name;
        // The offset comes from the record and not from the length on disk, as the 1500-byte case
        // shows.
        EXPECT_EQ(t.resume_offset, c.resumes ? 1000 : 0) << c.name;
        EXPECT_EQ(fs::exists(out.string() + ".download"), c.record_kept) << c.name;
    }
}

TEST_F(TransferTest, EmptyBatchSucceedsAndOneTaskIsFetchedAndRemembered) {
    // No tasks is a success, and no request is made for it.
    EXPECT_TRUE(client_.DownProcessTasksBatch(Context::Background(), run_));
    EXPECT_EQ(server_.RequestCount(), 0u);

    const std::string content = PatternBytes(300 * 1024);
    const model::CdnFile file = Serve("dawn/mods/a.jar", content);
    run_.tasks = {Task(file)};
    auto done = client_.DownProcessTasksBatch(Context::Background(), run_);
    ASSERT_TRUE(done) << done.error().Message();

    EXPECT_EQ(ReadFile(home_ / "dawn/mods/a.jar"), content);
    EXPECT_EQ(Remembered("dawn/mods/a.jar"), file.md5);
    EXPECT_EQ(run_.received_bytes.load(), file.size);
    EXPECT_EQ(server_.RequestCount(), 1u);
    EXPECT_TRUE(log_.Contains("Downloading dawn/mods/a.jar from " + file.url));
    // New folders are not writable for the group nor open to others.
    const auto perms = fs::status(home_ / "dawn/mods").permissions();
    EXPECT_EQ(perms & (fs::perms::group_write | fs::perms::others_all), fs::perms::none);
}

// The first stage alone: which answers let the body through, and which end
// the attempt as worth another.
TEST_F(TransferTest, OpeningTheBodyAcceptsOnlyTheStatusTheRequestCallsFor) {
    const std::string content = PatternBytes(6 * kMiB);
    struct Case {
        const char* name;
        ServedFile options;
        bool resume;
        std::string error;  // empty: the body opens
    } cases[] = {
        {"fresh, 200", {}, false, ""},
        {"fresh, 404", {.statuses = {404}}, false, "invalid status code from {}: 404"},
        {"resumed, 206", {.accept_ranges = true}, true, ""},
        {"resumed, range ignored",
         {.accept_ranges = true, .ignore_range = true},
         true,
         "invalid status code from {}: 200"},
    };
    for (const Case& c : cases) {
        // The position in the array gives each case its own path, so the server's request count,
        // by which it picks statuses, starts at zero each time.
        const std::string path = fmt::format("dawn/{}.bin", &c - cases);
        DownloadTask t = Task(Serve(path, content, c.options));
        // Set by hand, with no partial file or record on disk: this stage needs only the task's
        // fields to ask for a range, and then expects 206 where a fresh request expects 200.
        t.resume = c.resume;
        t.resume_offset = c.resume ? 2 * kMiB : 0;
        TransferAttempt attempt(client_, run_, Context::Background(), t);
        Status opened = attempt.OpenBody();
        if (c.error.empty()) {
            EXPECT_TRUE(opened) << c.name << ": " << opened.error().Message();
            continue;
        }
        ASSERT_FALSE(opened) << c.name;
        EXPECT_EQ(opened.error().Message(),
                  fmt::format(fmt::runtime(c.error), server_.Url("/" + path)))
            << c.name;
        EXPECT_TRUE(opened.error().Is(ErrorKind::kTransient)) << c.name;
        // The status is judged before any output is made, so a refused answer leaves no file.
        EXPECT_FALSE(fs::exists(t.out)) << c.name;
    }
}

TEST_F(TransferTest, InterruptedLargeFileContinuesWithRangeRequest) {
    const std::string content = PatternBytes(6 * kMiB);
    const model::CdnFile file = Serve(
        "dawn/big.bin", content, {.accept_ranges = true, .cut_after = 2 * kMiB, .cut_count = 1});
    DownloadTask t = Task(file);

    AttemptResult first = client_.DownDoTask(Context::Background(), run_, t);
    ASSERT_FALSE(first.status);
    EXPECT_TRUE(first.status.error().Message().starts_with("download dawn/big.bin error: "))
        << first.status.error().Message();
    EXPECT_TRUE(first.status.error().Is(ErrorKind::kTransient));
    EXPECT_EQ(first.count, 2 * kMiB);
    // The 2 MiB that arrived before the cut are kept, and the record claims just as many.
    EXPECT_EQ(ReadFile(t.out + ".download"), RecordText(file.md5, 2 * kMiB));
    // The task carries its resume state into the next attempt by itself; LoadResume is needed only
    // after a restart from disk.
    EXPECT_TRUE(t.resume);
    EXPECT_EQ(t.resume_offset, 2 * kMiB);

    // The hasher sees only the last 4 MiB: success means the whole file was checked.
    AttemptResult second = client_.DownDoTask(Context::Background(), run_, t);
    ASSERT_TRUE(second.status) << second.status.error().Message();
    // The count covers this attempt alone, 6 MiB less the 2 MiB already there. Both attempts add
    // to received_bytes, which therefore ends at 6 MiB.
    EXPECT_EQ(second.count, 4 * kMiB);
    auto requests = server_.Requests("/dawn/big.bin");
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].range, "");
    EXPECT_EQ(requests[1].range, "bytes=2097152-");
    EXPECT_TRUE(log_.Contains("Resuming dawn/big.bin from offset 2097152"));
    EXPECT_EQ(ReadFile(t.out), content);
    EXPECT_EQ(Remembered("dawn/big.bin"), file.md5);
    EXPECT_FALSE(fs::exists(t.out + ".download"));
    EXPECT_FALSE(t.resume);
    EXPECT_EQ(run_.received_bytes.load(), 6 * kMiB);
}

TEST_F(TransferTest, InterruptionWithoutRangesStartsOverAndTakesBackProgress) {
    const std::string content = PatternBytes(6 * kMiB);
    // The answers carry no Accept-Ranges, so nothing promises that a later range request would
    // work. The partial data is of no use then, and no record is left for it.
    const model::CdnFile file =
        Serve("dawn/big.bin", content, {.cut_after = 2 * kMiB, .cut_count = 2});
    DownloadTask t = Task(file);

    AttemptResult first = client_.DownDoTask(Context::Background(), run_, t);
    ASSERT_FALSE(first.status);
    EXPECT_EQ(first.count, 2 * kMiB);
    EXPECT_FALSE(fs::exists(t.out + ".download"));
    EXPECT_FALSE(t.resume);

    // Through the workers: the cut attempt's 2 MiB are taken back before the restart.
    run_.received_bytes = 0;
    // Of the two cuts the direct call used one, so the batch meets the second and then a whole
    // answer: three requests in all. 2 MiB and then 6 MiB arrive, but the counter has to end at 6.
    run_.tasks = {t};
    auto done = client_.DownProcessTasksBatch(Context::Background(), run_);
    ASSERT_TRUE(done) << done.error().Message();
    EXPECT_EQ(run_.received_bytes.load(), 6 * kMiB);
    EXPECT_EQ(ReadFile(t.out), content);
    auto requests = server_.Requests("/dawn/big.bin");
    ASSERT_EQ(requests.size(), 3u);
    for (const auto& request : requests) EXPECT_EQ(request.range, "");
    EXPECT_TRUE(log_.Contains("Download error: download dawn/big.bin error: "));
    EXPECT_TRUE(log_.Contains(", Retry 1"));
}

TEST_F(TransferTest, SmallOrCompressedFilesNeverGetResumeRecords) {
    const std::string small = PatternBytes(4 * kMiB);
    const std::string large = PatternBytes(6 * kMiB);
    const std::string compressed = testing::ZlibCompress(large);
    // Makes sure that the cut at 1 MiB falls inside the compressed body; a shorter one would
    // arrive whole and the attempt would succeed.
    ASSERT_GT(compressed.size(), static_cast<size_t>(2 * kMiB));

    // The server offers ranges for both files, so it is the 4 MiB size here and the compression
    // below that rule out a record.
    model::CdnFile plain =
        Serve("dawn/small.bin", small, {.accept_ranges = true, .cut_after = kMiB, .cut_count = 1});
    model::CdnFile variant = Entry("dawn/large.bin", large);
    variant.versions["deflate"] = Serve("dawn/large.bin.z", compressed,
                                        {.accept_ranges = true, .cut_after = kMiB, .cut_count = 1});

    for (const model::CdnFile& file : {plain, variant}) {
        DownloadTask t = Task(file);
        AttemptResult result = client_.DownDoTask(Context::Background(), run_, t);
        ASSERT_FALSE(result.status) << file.path;
        EXPECT_TRUE(result.status.error().Is(ErrorKind::kTransient)) << file.path;
        // Data did arrive before the cut, so the missing record is not owed to an attempt that had
        // nothing to keep.
        EXPECT_GT(result.count, 0) << file.path;
        EXPECT_FALSE(fs::exists(t.out + ".download")) << file.path;
        EXPECT_FALSE(t.resume) << file.path;
    }
}

TEST_F(TransferTest, DeflateVariantIsInflatedCheckedAndCountedCompressed) {
    std::string content;
    // Repetitive text, so the compressed size is well below the content's and the two cannot be
    // mistaken for each other in the counts below.
    for (int i = 0; content.size() < static_cast<size_t>(3 * kMiB); ++i)
        content += "line " + std::to_string(i) + "\n";
    const std::string compressed = testing::ZlibCompress(content);
    model::CdnFile file = Entry("dawn/config.txt", content);
    file.versions["deflate"] = Serve("dawn/config.txt.z", compressed);
    run_.tasks = {Task(file)};
    EXPECT_EQ(run_.tasks[0].RemainingBytes(), static_cast<int64_t>(compressed.size()));

    auto done = client_.DownProcessTasksBatch(Context::Background(), run_);
    ASSERT_TRUE(done) << done.error().Message();
    EXPECT_EQ(ReadFile(home_ / "dawn/config.txt"), content);
    // Progress counts bytes as sent, in step with RemainingBytes above, while the MD5 and the
    // remembered entry belong to the inflated content.
    EXPECT_EQ(run_.received_bytes.load(), static_cast<int64_t>(compressed.size()));
    EXPECT_EQ(Remembered("dawn/config.txt"), file.md5);
    EXPECT_EQ(server_.Requests("/dawn/config.txt").size(), 0u);

    // A variant that is no zlib stream fails at once and is not retried.
    model::CdnFile broken = Entry("dawn/broken.txt", content);
    broken.versions["deflate"] = Serve("dawn/broken.txt.z", "plain text, not zlib");
    DownloadTask t = Task(broken);
    AttemptResult result = client_.DownDoTask(Context::Background(), run_, t);
    ASSERT_FALSE(result.status);
    EXPECT_EQ(result.status.error().Message(), "zlib: invalid header");
    // Not transient, which is what keeps the workers from asking for the same unusable bytes
    // again.
    EXPECT_FALSE(result.status.error().Is(ErrorKind::kTransient));
    EXPECT_EQ(result.count, 0);
}

TEST_F(TransferTest, ResumeAnsweredWithWholeFileFailsAfterFourAttemptsAndKeepsRecord) {
    const std::string content = PatternBytes(6 * kMiB);
    const model::CdnFile file =
        Serve("dawn/big.bin", content, {.accept_ranges = true, .ignore_range = true});
    DownloadTask t = Task(file);
    // Partial file and record as an interrupted run would leave them; LoadResume takes the offset
    // from there.
    WriteFile(t.out, content.substr(0, 2 * kMiB));
    WriteFile(t.out + ".download", RecordText(file.md5, 2 * kMiB));
    t.LoadResume();
    ASSERT_TRUE(t.resume);
    run_.tasks = {t};

    auto done = client_.DownProcessTasksBatch(Context::Background(), run_);
    ASSERT_FALSE(done);
    EXPECT_EQ(done.error().Message(), "invalid status code from " + file.url + ": 200");
    auto requests = server_.Requests("/dawn/big.bin");
    // The first attempt and three retries. A refused status brings no data, so each of them counts
    // towards the limit.
    ASSERT_EQ(requests.size(), 4u);
    for (const auto& request : requests) EXPECT_EQ(request.range, "bytes=2097152-");
    EXPECT_TRUE(log_.Contains(", Retry 3"));
    EXPECT_FALSE(log_.Contains(", Retry 4"));
    // The refusals leave the 2 MiB and their record as they were, so a later run can still resume
    // from them.
    EXPECT_EQ(ReadFile(t.out + ".download"), RecordText(file.md5, 2 * kMiB));
    EXPECT_EQ(fs::file_size(t.out), static_cast<uintmax_t>(2 * kMiB));
}

TEST_F(TransferTest, AttemptsWithoutDataAreCountedFromTheLastOneThatWroteData) {
    // Three empty failures, one that writes data, two more empty ones, then success.
    const std::string content = PatternBytes(kMiB);
    // By request index: 0 to 2 get 503, 3 gets a body cut after 1000 bytes, 4 and 5 get 503, and
    // 6, beyond the end of the list, delivers the file. cut_count is 4 because it goes by index as
    // well and has to reach index 3. Six failures in a row would end the batch; the 1000 bytes
    // start the count again, so neither stretch reaches four.
    const model::CdnFile file =
        Serve("dawn/a.bin", content,
              {.statuses = {503, 503, 503, 0, 503, 503}, .cut_after = 1000, .cut_count = 4});
    run_.tasks = {Task(file)};
    auto done = client_.DownProcessTasksBatch(Context::Background(), run_);
    ASSERT_TRUE(done) << done.error().Message();
    EXPECT_EQ(server_.Requests("/dawn/a.bin").size(), 7u);
    EXPECT_EQ(ReadFile(run_.tasks[0].out), content);

    // Four empty failures in a row end it.
    const model::CdnFile failing =
        Serve("dawn/b.bin", "abc", {.statuses = std::vector<int>(10, 503)});
    run_.tasks = {Task(failing)};
    done = client_.DownProcessTasksBatch(Context::Background(), run_);
    ASSERT_FALSE(done);
    EXPECT_EQ(done.error().Message(), "invalid status code from " + failing.url + ": 503");
    EXPECT_EQ(server_.Requests("/dawn/b.bin").size(), 4u);
}

TEST_F(TransferTest, ChecksumMismatchDeletesFileForgetsItAndKeepsRetrying) {
    const std::string content = PatternBytes(200 * 1024);
    const model::CdnFile file = Serve("dawn/a.bin", content, {.corrupt_count = 6});
    DownloadTask t = Task(file);
    // An older file with its entry is in place, so the test can tell that a bad download removes
    // both and does not bring the old state back.
    WriteFile(t.out, "old content");
    ASSERT_TRUE(run_.snapshot->RememberMd5(file.path, Md5Hex("old content")));

    AttemptResult result = client_.DownDoTask(Context::Background(), run_, t);
    ASSERT_FALSE(result.status);
    // The same change the server makes, the first byte inverted, so the digest named in the
    // message can be computed here.
    std::string corrupted = content;
    corrupted[0] = static_cast<char>(~corrupted[0]);
    EXPECT_EQ(result.status.error().Message(), "md5 for downloaded file dawn/a.bin " +
                                                   Md5Hex(corrupted) +
                                                   " is differs from expected " + file.md5);
    EXPECT_TRUE(result.status.error().Is(ErrorKind::kTransient));
    // The whole body was received and written before the digest could be compared, so the attempt
    // counts as one with data.
    EXPECT_EQ(result.count, file.size);
    EXPECT_FALSE(fs::exists(t.out));
    EXPECT_EQ(Remembered(file.path), "");

    // Five more bad deliveries: attempts that wrote data are never given up.
    run_.tasks = {t};
    auto done = client_.DownProcessTasksBatch(Context::Background(), run_);
    ASSERT_TRUE(done) << done.error().Message();
    // One direct attempt, five more corrupted bodies and the good one. Five failures in a row are
    // more than the four allowed to attempts without data.
    EXPECT_EQ(server_.Requests("/dawn/a.bin").size(), 7u);
    EXPECT_EQ(ReadFile(t.out), content);
    EXPECT_EQ(Remembered(file.path), file.md5);
}

TEST_F(TransferTest, CancelledRunLeavesRecordAndIsNotRetried) {
    const std::string content = PatternBytes(6 * kMiB);
    const model::CdnFile file =
        Serve("dawn/big.bin", content, {.accept_ranges = true, .hold_after = 2 * kMiB});
    run_.tasks = {Task(file)};
    auto [ctx, cancel] = WithCancel(Context::Background());
    auto run = RunAsync(ctx);

    ASSERT_TRUE(server_.WaitHeld("/dawn/big.bin"));
    // The hold says only that the server has sent 2 MiB. Waiting for the counter as well makes
    // sure the client has taken them in, or the cancel could come too early for the record
    // expected below.
    ASSERT_TRUE(Eventually([&] { return run_.received_bytes.load() == 2 * kMiB; }));
    cancel();
    ASSERT_EQ(run.wait_for(30s), std::future_status::ready);
    Status done = run.get();
    ASSERT_FALSE(done);
    EXPECT_TRUE(done.error().Is(ErrorKind::kCancelled)) << done.error().Message();

    const std::string out = run_.tasks[0].out;
    // Cancelling still leaves a record for what was received, so the next run can go on at 2 MiB.
    EXPECT_EQ(ReadFile(out + ".download"), RecordText(file.md5, 2 * kMiB));
    EXPECT_EQ(fs::file_size(out), static_cast<uintmax_t>(2 * kMiB));
    EXPECT_EQ(server_.Requests("/dawn/big.bin").size(), 1u);
    // A cancelled attempt is not reported as a download error, the line that announces a retry.
    EXPECT_FALSE(log_.Contains("Download error"));
    server_.Release("/dawn/big.bin");
}

TEST_F(TransferTest, APartialFileLongerThanItsRecordIsCutBackBeforeItResumes) {
    // A kill between a write and the next record leaves bytes the record
    // does not vouch for.
    const std::string content = PatternBytes(6 * kMiB);
    const model::CdnFile file = Serve("dawn/big.bin", content, {.accept_ranges = true});
    DownloadTask t = Task(file);
    // 3 MiB on disk against 2 MiB recorded. The surplus is filler, so the final content is right
    // only if those bytes are dropped or overwritten from the recorded offset.
    WriteFile(t.out, content.substr(0, 2 * kMiB) + std::string(kMiB, 'x'));
    WriteFile(t.out + ".download", RecordText(file.md5, 2 * kMiB));
    t.LoadResume();
    ASSERT_TRUE(t.resume);

    AttemptResult result = client_.DownDoTask(Context::Background(), run_, t);
    ASSERT_TRUE(result.status) << result.status.error().Message();
    EXPECT_EQ(server_.Requests("/dawn/big.bin").at(0).range, "bytes=2097152-");
    EXPECT_EQ(ReadFile(t.out), content);
}

TEST_F(TransferTest, AQuietServerFailsTheAttemptAndTheRetryCarriesOn) {
    // Short enough for a test; the server stays quiet until Release, so any limit below the
    // waiting times here would be reached.
    client_.stall_timeout = 300ms;
    // Silence is tried at two points, before the answer begins and after 64 KiB of its body. They
    // fail in different stages, hence the different messages, but both are retried.
    struct Case {
        std::string path;
        ServedFile options;
        std::string logged;
    } cases[] = {
        {"dawn/silent.bin",
         {.hold_answer = true},
         "Download error: file request failed dawn/silent.bin: no data received for 300ms, Retry "
         "1"},
        {"dawn/stalled.bin",
         {.hold_after = 64 * 1024},
         "Download error: download dawn/stalled.bin error: no data received for 300ms, Retry 1"},
    };
    for (const Case& c : cases) {
        const std::string content = PatternBytes(256 * 1024);
        run_.tasks = {Task(Serve(c.path, content, c.options))};
        auto run = RunAsync(Context::Background());
        // The release has to wait for the first logged failure, or that attempt would simply
        // succeed. It must not come too late either: a silent attempt brings no data, so the batch
        // gives up after four of them, about 1.2 seconds.
        ASSERT_TRUE(Eventually([&] { return log_.Contains(c.logged); })) << c.path;
        server_.Release("/" + c.path);
        ASSERT_EQ(run.wait_for(30s), std::future_status::ready) << c.path;
        auto done = run.get();
        ASSERT_TRUE(done) << done.error().Message();
        EXPECT_EQ(ReadFile(run_.tasks[0].out), content) << c.path;
        // At least two, since a retry that began before the release may have stalled too.
        EXPECT_GE(server_.Requests("/" + c.path).size(), 2u) << c.path;
    }
}

TEST_F(TransferTest, ContentLongerThanListedStopsAtTheSizeAndIsNotFetchedAgain) {
    model::CdnFile long_body = Serve("dawn/long.bin", PatternBytes(3 * kMiB));
    // 1 MiB listed and 3 MiB served. The MD5 still fits all 3 MiB, so it is the size and not the
    // checksum that refuses this body.
    long_body.size = kMiB;
    // 64 MiB of zeros in about 64 KiB.
    model::CdnFile bomb = Entry("dawn/bomb.bin", std::string(kMiB, '\0'));
    // The variant is listed with its true compressed size, so the limit has to be applied to the
    // inflated bytes as they come out.
    bomb.versions["deflate"] =
        Serve("dawn/bomb.bin.z", testing::ZlibCompress(std::string(64 * kMiB, '\0')));
    struct Case {
        model::CdnFile file;
        std::string served;
        std::string error;
    } cases[] = {
        {long_body, "/dawn/long.bin",
         "download dawn/long.bin error: body is longer than the listed 1048576 bytes"},
        {bomb, "/dawn/bomb.bin.z",
         "download dawn/bomb.bin error: inflated content is longer than the listed 1048576 bytes"},
    };
    for (const Case& c : cases) {
        run_.tasks = {Task(c.file)};
        auto done = client_.DownProcessTasksBatch(Context::Background(), run_);
        ASSERT_FALSE(done) << c.served;
        EXPECT_EQ(done.error().Message(), c.error);
        // A single request, because exceeding the listed size is a final error, unlike a wrong
        // MD5, which is worth another attempt.
        EXPECT_EQ(server_.Requests(c.served).size(), 1u) << c.served;
        EXPECT_FALSE(fs::exists(run_.tasks[0].out)) << c.served;
    }
    EXPECT_FALSE(log_.Contains("Download error"));
}

// A missing size decodes as 0: such an entry has no length to hold the body
// to and is judged by its MD5 alone, plain or compressed.
TEST_F(TransferTest, AnEntryListedWithoutASizeIsFetchedAndCheckedByItsMd5) {
    const std::string content = PatternBytes(200 * 1024);
    model::CdnFile plain = Serve("dawn/plain.bin", content);
    plain.size = 0;
    model::CdnFile packed = Entry("dawn/packed.bin", content);
    packed.size = 0;
    packed.versions["deflate"] = Serve("dawn/packed.bin.z", testing::ZlibCompress(content));
    // The variant loses its size too; otherwise the compressed length could still be held against
    // the list.
    packed.versions["deflate"].size = 0;
    run_.tasks = {Task(plain), Task(packed)};
    auto done = client_.DownProcessTasksBatch(Context::Background(), run_);
    ASSERT_TRUE(done) << done.error().Message();
    EXPECT_EQ(ReadFile(home_ / "dawn/plain.bin"), content);
    EXPECT_EQ(ReadFile(home_ / "dawn/packed.bin"), content);

    // Without a size the MD5 still refuses a wrong body.
    model::CdnFile wrong = Serve("dawn/wrong.bin", content + "tail");
    wrong.size = 0;
    wrong.md5 = plain.md5;
    DownloadTask t = Task(wrong);
    AttemptResult result = client_.DownDoTask(Context::Background(), run_, t);
    ASSERT_FALSE(result.status);
    EXPECT_THAT(result.status.error().Message(),
                ::testing::HasSubstr("md5 for downloaded file dawn/wrong.bin"));
    EXPECT_TRUE(result.status.error().Is(ErrorKind::kTransient));
}

TEST_F(TransferTest, FirstFinalErrorStopsTheOtherWorkers) {
    const std::string large = PatternBytes(6 * kMiB);
    const model::CdnFile b =
        Serve("dawn/b.bin", large, {.accept_ranges = true, .hold_after = kMiB});
    const model::CdnFile c =
        Serve("dawn/c.bin", large, {.accept_ranges = true, .hold_after = kMiB});
    const model::CdnFile a = Serve("dawn/blocked/a.bin", "abc", {.hold_answer = true});
    // A plain file stands where the parent folder of a.bin should be, so creating that folder
    // fails. This happens only once the answer to a.bin is in, and the hold puts that off until
    // the other two are under way.
    WriteFile(home_ / "dawn/blocked", "a file where a folder should be");
    run_.tasks = {Task(b), Task(c), Task(a)};
    auto run = RunAsync(Context::Background());

    ASSERT_TRUE(server_.WaitHeld("/dawn/b.bin"));
    ASSERT_TRUE(server_.WaitHeld("/dawn/c.bin"));
    ASSERT_TRUE(server_.WaitHeld("/dawn/blocked/a.bin"));
    // Both large files have delivered their 1 MiB by now, which fixes the number their records
    // must show after the stop.
    ASSERT_TRUE(Eventually([&] { return run_.received_bytes.load() == 2 * kMiB; }));
    server_.Release("/dawn/blocked/a.bin");

    ASSERT_EQ(run.wait_for(30s), std::future_status::ready);
    Status done = run.get();
    ASSERT_FALSE(done);
    // The batch returns the error that caused the stop, not the cancellation it brought to the
    // other workers.
    EXPECT_TRUE(
        done.error().Message().starts_with("could not create dir for " + run_.tasks[2].out + ": "))
        << done.error().Message();
    EXPECT_EQ(server_.Requests("/dawn/blocked/a.bin").size(), 1u);
    // The two stopped transfers are not retried, and each leaves a record at 1 MiB from which a
    // later run can continue.
    for (const DownloadTask& stopped : {run_.tasks[0], run_.tasks[1]}) {
        EXPECT_EQ(server_.Requests("/" + stopped.in.path).size(), 1u) << stopped.in.path;
        EXPECT_EQ(ReadFile(stopped.out + ".download"), RecordText(stopped.in.md5, kMiB))
            << stopped.in.path;
    }
}

TEST_F(TransferTest, AtMostFourTransfersAtOnce) {
    std::vector<std::string> contents;
    for (int i = 0; i < 6; ++i) {
        const std::string path = "dawn/f" + std::to_string(i) + ".bin";
        // Lengths differ by a byte from file to file, so content written to the wrong output would
        // show.
        contents.push_back(PatternBytes(kMiB + i));
        run_.tasks.push_back(Task(Serve(path, contents.back(), {.hold_after = 64 * 1024})));
    }
    auto run = RunAsync(Context::Background());
    // Each body stops after 64 KiB, which keeps the first four open together and gives a fifth, if
    // one were started, the chance to be counted.
    ASSERT_TRUE(server_.WaitInFlight(4));
    // A release also holds for later requests, so the two files not yet started will run through
    // without stopping.
    for (const DownloadTask& t : run_.tasks) server_.Release("/" + t.in.path);

    ASSERT_EQ(run.wait_for(30s), std::future_status::ready);
    Status done = run.get();
    ASSERT_TRUE(done) << done.error().Message();
    // Exactly four: the workers reach the limit and do not pass it.
    EXPECT_EQ(server_.PeakInFlight(), 4);
    for (size_t i = 0; i < run_.tasks.size(); ++i)
        EXPECT_EQ(ReadFile(run_.tasks[i].out), contents[i]);
}

}  // namespace
}  // namespace tarnholt::client

namespace tarnholt::client {
namespace {

// Gives `content` in pieces of uneven sizes, as a network does.
class UnevenReader final : public ByteReader {
public:
    explicit UnevenReader(std::string content) : content_(std::move(content)) {}
    Result<size_t> Read(char* buffer, size_t size) override {
        // The first read gives 1 byte, the next 1 + 7919 = 7920 and the third, from offset 7921,
        // 57600, as long as buffer and content allow. The added 1 keeps a read from returning 0
        // before the end, where 0 means that the content is used up.
        const size_t n = std::min({size, content_.size() - at_, 1 + (at_ * 7919) % (300 * 1024)});
        std::copy_n(content_.data() + at_, n, buffer);
        at_ += n;
        return n;
    }

private:
    std::string content_;
    size_t at_ = 0;
};

TEST(CopyWithMd5, EveryByteIsHashedWhetherTheHashRunsAsideOrNot) {
    TempDir dir;
    for (bool aside : {false, true}) {
        // One byte less than 256 KiB, exactly that, and several times that with a rest, so a final
        // piece that is short, full or absent is covered. Size 0 must still give the MD5 of no
        // bytes.
        const std::initializer_list<int64_t> sizes{
            0, 1, 256 * 1024 - 1, 256 * 1024, 5 * 256 * 1024 + 7, 3 * kMiB + 3};
        for (int64_t size : sizes) {
            const std::string content = PatternBytes(size);
            const std::string path = PathToUtf8(dir / "copy.bin");
            // Each pass uses the same path. The second round starts with 0 bytes over the 3 MiB
            // file left by the first, so Create has to empty an existing file.
            auto file = FileWriter::Create(path);
            ASSERT_TRUE(file);
            UnevenReader source(content);
            platform::Md5 md5;
            Progress<int64_t> copied = CopyWithMd5(source, **file, md5, nullptr, aside);
            ASSERT_TRUE(copied.status) << copied.status.error().Message();
            // Closed before the file is read back, and checked, because a write error may show
            // only here.
            ASSERT_TRUE((*file)->Close());
            EXPECT_EQ(copied.count, size);
            // The digest is taken as soon as the copy returns, so a hash running aside must have
            // taken in its last piece by then.
            EXPECT_EQ(md5.HexDigest(), Md5Hex(content)) << "aside " << aside << " size " << size;
            EXPECT_EQ(ReadFile(dir / "copy.bin"), content);
        }
    }
}

TEST_F(TransferTest, ALargeFileHashedBesideItsTransferIsStillCheckedWhole) {
    const std::string content = PatternBytes(9 * kMiB + 12345);
    const model::CdnFile file = Serve("dawn/large.bin", content, {.corrupt_count = 1});
    DownloadTask t = Task(file);

    // The message has to name the MD5 of the whole corrupted body. A hash that missed the tail or
    // took pieces out of order would give another digest.
    AttemptResult first = client_.DownDoTask(Context::Background(), run_, t);
    ASSERT_FALSE(first.status);
    std::string corrupted = content;
    corrupted[0] = static_cast<char>(~corrupted[0]);
    EXPECT_EQ(first.status.error().Message(), "md5 for downloaded file dawn/large.bin " +
                                                  Md5Hex(corrupted) + " is differs from expected " +
                                                  file.md5);

    // The same task again, now with a good body: it must start with an empty file and a new hash,
    // since the failed check left nothing to continue from.
    AttemptResult second = client_.DownDoTask(Context::Background(), run_, t);
    ASSERT_TRUE(second.status) << second.status.error().Message();
    EXPECT_EQ(ReadFile(t.out), content);
    EXPECT_EQ(Remembered(file.path), file.md5);
}

}  // namespace
}  // namespace tarnholt::client
