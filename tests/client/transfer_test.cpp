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
#include "app/client/client.h"
#include "app/client/download_task.h"
#include "app/client/snapshot.h"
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

std::string recordText(const std::string& md5, int64_t saved) {
    return R"({"md5":")" + md5 + R"(","saved":)" + std::to_string(saved) + "}";
}

// Waits for a condition another thread makes true; the bound is only a guard
// against a hang.
template <class Condition>
bool eventually(Condition condition) {
    for (auto until = std::chrono::steady_clock::now() + 20s;
         std::chrono::steady_clock::now() < until;) {
        if (condition()) return true;
        std::this_thread::sleep_for(2ms);
    }
    return condition();
}

class TransferTest : public ::testing::Test {
protected:
    TransferTest() {
        client.Home = home.str();
        client.snapshot = std::make_shared<snapshot>(home.str(), "dawn");
        client.retryPause = 1ms;
    }

    // An entry of the file list served by the test server at "/<path>".
    model::CdnFile entry(const std::string& path, const std::string& content) const {
        model::CdnFile file;
        file.Path = path;
        file.Size = static_cast<int64_t>(content.size());
        file.MD5 = Md5Hex(content);
        file.URL = server.Url("/" + path);
        return file;
    }
    model::CdnFile serve(const std::string& path, const std::string& content,
                         ServedFile options = {}) {
        ServedFile served = ServedFile::Bytes(content);
        served.acceptRanges = options.acceptRanges;
        served.ignoreRange = options.ignoreRange;
        served.statuses = options.statuses;
        served.cutAfter = options.cutAfter;
        served.cutCount = options.cutCount;
        served.corruptCount = options.corruptCount;
        served.holdAfter = options.holdAfter;
        served.holdAnswer = options.holdAnswer;
        server.Serve("/" + path, std::move(served));
        return entry(path, content);
    }
    downtask task(const model::CdnFile& file) const {
        return downtask{file, PathToUtf8(home.path() / file.Path)};
    }

    std::string remembered(const std::string& path) const {
        return client.snapshot->FileMd5Cached(path, false);
    }

    // Runs the batch on its own thread; the future is ready when it returns.
    std::future<Status> runAsync(ContextPtr ctx) {
        return std::async(std::launch::async,
                          [this, ctx] { return client.downProcessTasksBatch(ctx); });
    }

    TempDir home;
    TransferServer server;
    Client client;
    LogCapture log;
};

TEST(DownloadTask, ResumeEligibilityAndRemainingBytes) {
    model::CdnFile deflate{.Path = "a.bin.z", .Size = 1000};
    struct Case {
        int64_t size;
        bool variant;
        bool canResume;
        int64_t remaining;
    } cases[] = {
        {4 * kMiB, false, false, 4 * kMiB},
        {5 * kMiB - 1, false, false, 5 * kMiB - 1},
        {5 * kMiB, false, true, 5 * kMiB},
        {6 * kMiB, true, false, 1000},
    };
    for (const Case& c : cases) {
        downtask t;
        t.in.Size = c.size;
        if (c.variant) t.in.Versions["deflate"] = deflate;
        EXPECT_EQ(t.canResume(), c.canResume) << c.size;
        EXPECT_EQ(t.remainingBytes(), c.remaining) << c.size;
    }
    downtask resumed;
    resumed.in.Size = 6 * kMiB;
    resumed.resume = true;
    resumed.resumeOffset = 2 * kMiB;
    EXPECT_EQ(resumed.remainingBytes(), 4 * kMiB);
}

TEST(DownloadTask, LoadResumeKeepsOnlyRecordsThatMatch) {
    TempDir dir;
    const std::string md5 = "0123456789abcdef0123456789abcdef";
    struct Case {
        const char* name;
        int64_t size;     // the list's size
        int64_t partial;  // bytes on disk, -1: no partial file
        std::string record;
        bool resumes;
        bool recordKept;
    } cases[] = {
        {"valid", 6 * kMiB, 1000, recordText(md5, 1000), true, true},
        {"md5 changed", 6 * kMiB, 1000, recordText("ffffffffffffffffffffffffffffffff", 1000), false,
         false},
        {"shorter than its record", 6 * kMiB, 999, recordText(md5, 1000), false, false},
        {"longer than its record", 6 * kMiB, 1500, recordText(md5, 1000), true, true},
        {"undecodable", 6 * kMiB, 1000, "{\"md5\":", false, false},
        {"no partial file", 6 * kMiB, -1, recordText(md5, 1000), false, true},
        {"too small to resume", 4 * kMiB, 1000, recordText(md5, 999), false, true},
    };
    for (const Case& c : cases) {
        const fs::path out = dir / c.name;
        if (c.partial >= 0) WriteFile(out, std::string(static_cast<size_t>(c.partial), 'x'));
        WriteFile(out.string() + ".download", c.record);

        downtask t;
        t.in.Size = c.size;
        t.in.MD5 = md5;
        t.out = PathToUtf8(out);
        t.loadResume();
        EXPECT_EQ(t.resume, c.resumes) << c.name;
        EXPECT_EQ(t.resumeOffset, c.resumes ? 1000 : 0) << c.name;
        EXPECT_EQ(fs::exists(out.string() + ".download"), c.recordKept) << c.name;
    }
}

TEST_F(TransferTest, EmptyBatchSucceedsAndOneTaskIsFetchedAndRemembered) {
    EXPECT_TRUE(client.downProcessTasksBatch(Context::Background()));
    EXPECT_EQ(server.RequestCount(), 0u);

    const std::string content = PatternBytes(300 * 1024);
    const model::CdnFile file = serve("dawn/mods/a.jar", content);
    client.tasks = {task(file)};
    auto done = client.downProcessTasksBatch(Context::Background());
    ASSERT_TRUE(done) << done.error().message();

    EXPECT_EQ(ReadFile(home / "dawn/mods/a.jar"), content);
    EXPECT_EQ(remembered("dawn/mods/a.jar"), file.MD5);
    EXPECT_EQ(client.downBytes.load(), file.Size);
    EXPECT_EQ(server.RequestCount(), 1u);
    EXPECT_TRUE(log.Contains("Downloading dawn/mods/a.jar from " + file.URL));
    // New folders are not writable for the group nor open to others.
    const auto perms = fs::status(home / "dawn/mods").permissions();
    EXPECT_EQ(perms & (fs::perms::group_write | fs::perms::others_all), fs::perms::none);
}

TEST_F(TransferTest, InterruptedLargeFileContinuesWithRangeRequest) {
    const std::string content = PatternBytes(6 * kMiB);
    const model::CdnFile file =
        serve("dawn/big.bin", content, {.acceptRanges = true, .cutAfter = 2 * kMiB, .cutCount = 1});
    downtask t = task(file);

    attemptResult first = client.downDoTask(Context::Background(), t);
    ASSERT_TRUE(first.err);
    EXPECT_TRUE(first.err->message().starts_with("download dawn/big.bin error: "))
        << first.err->message();
    EXPECT_TRUE(first.retryable);
    EXPECT_EQ(first.written, 2 * kMiB);
    EXPECT_EQ(ReadFile(t.out + ".download"), recordText(file.MD5, 2 * kMiB));
    EXPECT_TRUE(t.resume);
    EXPECT_EQ(t.resumeOffset, 2 * kMiB);

    // The hasher sees only the last 4 MiB: success means the whole file was checked.
    attemptResult second = client.downDoTask(Context::Background(), t);
    ASSERT_FALSE(second.err) << second.err->message();
    EXPECT_EQ(second.written, 4 * kMiB);
    auto requests = server.Requests("/dawn/big.bin");
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].range, "");
    EXPECT_EQ(requests[1].range, "bytes=2097152-");
    EXPECT_TRUE(log.Contains("Resuming dawn/big.bin from offset 2097152"));
    EXPECT_EQ(ReadFile(t.out), content);
    EXPECT_EQ(remembered("dawn/big.bin"), file.MD5);
    EXPECT_FALSE(fs::exists(t.out + ".download"));
    EXPECT_FALSE(t.resume);
    EXPECT_EQ(client.downBytes.load(), 6 * kMiB);
}

TEST_F(TransferTest, InterruptionWithoutRangesStartsOverAndTakesBackProgress) {
    const std::string content = PatternBytes(6 * kMiB);
    const model::CdnFile file =
        serve("dawn/big.bin", content, {.cutAfter = 2 * kMiB, .cutCount = 2});
    downtask t = task(file);

    attemptResult first = client.downDoTask(Context::Background(), t);
    ASSERT_TRUE(first.err);
    EXPECT_EQ(first.written, 2 * kMiB);
    EXPECT_FALSE(fs::exists(t.out + ".download"));
    EXPECT_FALSE(t.resume);

    // Through the workers: the cut attempt's 2 MiB are taken back before the restart.
    client.downBytes = 0;
    client.tasks = {t};
    auto done = client.downProcessTasksBatch(Context::Background());
    ASSERT_TRUE(done) << done.error().message();
    EXPECT_EQ(client.downBytes.load(), 6 * kMiB);
    EXPECT_EQ(ReadFile(t.out), content);
    auto requests = server.Requests("/dawn/big.bin");
    ASSERT_EQ(requests.size(), 3u);
    for (const auto& request : requests) EXPECT_EQ(request.range, "");
    EXPECT_TRUE(log.Contains("Download error: download dawn/big.bin error: "));
    EXPECT_TRUE(log.Contains(", Retry 1"));
}

TEST_F(TransferTest, SmallOrCompressedFilesNeverGetResumeRecords) {
    const std::string small = PatternBytes(4 * kMiB);
    const std::string large = PatternBytes(6 * kMiB);
    const std::string compressed = testing::ZlibCompress(large);
    ASSERT_GT(compressed.size(), static_cast<size_t>(2 * kMiB));

    model::CdnFile plain =
        serve("dawn/small.bin", small, {.acceptRanges = true, .cutAfter = kMiB, .cutCount = 1});
    model::CdnFile variant = entry("dawn/large.bin", large);
    variant.Versions["deflate"] = serve("dawn/large.bin.z", compressed,
                                        {.acceptRanges = true, .cutAfter = kMiB, .cutCount = 1});

    for (const model::CdnFile& file : {plain, variant}) {
        downtask t = task(file);
        attemptResult result = client.downDoTask(Context::Background(), t);
        ASSERT_TRUE(result.err) << file.Path;
        EXPECT_TRUE(result.retryable) << file.Path;
        EXPECT_GT(result.written, 0) << file.Path;
        EXPECT_FALSE(fs::exists(t.out + ".download")) << file.Path;
        EXPECT_FALSE(t.resume) << file.Path;
    }
}

TEST_F(TransferTest, DeflateVariantIsInflatedCheckedAndCountedCompressed) {
    std::string content;
    for (int i = 0; content.size() < static_cast<size_t>(3 * kMiB); ++i)
        content += "line " + std::to_string(i) + "\n";
    const std::string compressed = testing::ZlibCompress(content);
    model::CdnFile file = entry("dawn/config.txt", content);
    file.Versions["deflate"] = serve("dawn/config.txt.z", compressed);
    client.tasks = {task(file)};
    EXPECT_EQ(client.tasks[0].remainingBytes(), static_cast<int64_t>(compressed.size()));

    auto done = client.downProcessTasksBatch(Context::Background());
    ASSERT_TRUE(done) << done.error().message();
    EXPECT_EQ(ReadFile(home / "dawn/config.txt"), content);
    EXPECT_EQ(client.downBytes.load(), static_cast<int64_t>(compressed.size()));
    EXPECT_EQ(remembered("dawn/config.txt"), file.MD5);
    EXPECT_EQ(server.Requests("/dawn/config.txt").size(), 0u);

    // A variant that is no zlib stream fails at once and is not retried.
    model::CdnFile broken = entry("dawn/broken.txt", content);
    broken.Versions["deflate"] = serve("dawn/broken.txt.z", "plain text, not zlib");
    downtask t = task(broken);
    attemptResult result = client.downDoTask(Context::Background(), t);
    ASSERT_TRUE(result.err);
    EXPECT_EQ(result.err->message(), "zlib: invalid header");
    EXPECT_FALSE(result.retryable);
    EXPECT_EQ(result.written, 0);
}

TEST_F(TransferTest, ResumeAnsweredWithWholeFileFailsAfterFourAttemptsAndKeepsRecord) {
    const std::string content = PatternBytes(6 * kMiB);
    const model::CdnFile file =
        serve("dawn/big.bin", content, {.acceptRanges = true, .ignoreRange = true});
    downtask t = task(file);
    WriteFile(t.out, content.substr(0, 2 * kMiB));
    WriteFile(t.out + ".download", recordText(file.MD5, 2 * kMiB));
    t.loadResume();
    ASSERT_TRUE(t.resume);
    client.tasks = {t};

    auto done = client.downProcessTasksBatch(Context::Background());
    ASSERT_FALSE(done);
    EXPECT_EQ(done.error().message(), "invalid status code from " + file.URL + ": 200");
    auto requests = server.Requests("/dawn/big.bin");
    ASSERT_EQ(requests.size(), 4u);
    for (const auto& request : requests) EXPECT_EQ(request.range, "bytes=2097152-");
    EXPECT_TRUE(log.Contains(", Retry 3"));
    EXPECT_FALSE(log.Contains(", Retry 4"));
    EXPECT_EQ(ReadFile(t.out + ".download"), recordText(file.MD5, 2 * kMiB));
    EXPECT_EQ(fs::file_size(t.out), static_cast<uintmax_t>(2 * kMiB));
}

TEST_F(TransferTest, AttemptsWithoutDataAreCountedFromTheLastOneThatWroteData) {
    // Three empty failures, one that writes data, two more empty ones, then success.
    const std::string content = PatternBytes(kMiB);
    const model::CdnFile file =
        serve("dawn/a.bin", content,
              {.statuses = {503, 503, 503, 0, 503, 503}, .cutAfter = 1000, .cutCount = 4});
    client.tasks = {task(file)};
    auto done = client.downProcessTasksBatch(Context::Background());
    ASSERT_TRUE(done) << done.error().message();
    EXPECT_EQ(server.Requests("/dawn/a.bin").size(), 7u);
    EXPECT_EQ(ReadFile(client.tasks[0].out), content);

    // Four empty failures in a row end it.
    const model::CdnFile failing =
        serve("dawn/b.bin", "abc", {.statuses = std::vector<int>(10, 503)});
    client.tasks = {task(failing)};
    done = client.downProcessTasksBatch(Context::Background());
    ASSERT_FALSE(done);
    EXPECT_EQ(done.error().message(), "invalid status code from " + failing.URL + ": 503");
    EXPECT_EQ(server.Requests("/dawn/b.bin").size(), 4u);
}

TEST_F(TransferTest, ChecksumMismatchDeletesFileForgetsItAndKeepsRetrying) {
    const std::string content = PatternBytes(200 * 1024);
    const model::CdnFile file = serve("dawn/a.bin", content, {.corruptCount = 6});
    downtask t = task(file);
    WriteFile(t.out, "old content");
    ASSERT_TRUE(client.snapshot->RememberMd5(file.Path, Md5Hex("old content")));

    attemptResult result = client.downDoTask(Context::Background(), t);
    ASSERT_TRUE(result.err);
    std::string corrupted = content;
    corrupted[0] = static_cast<char>(~corrupted[0]);
    EXPECT_EQ(result.err->message(), "md5 for downloaded file dawn/a.bin " + Md5Hex(corrupted) +
                                         " is differs from expected " + file.MD5);
    EXPECT_TRUE(result.retryable);
    EXPECT_EQ(result.written, file.Size);
    EXPECT_FALSE(fs::exists(t.out));
    EXPECT_EQ(remembered(file.Path), "");

    // Five more bad deliveries: attempts that wrote data are never given up.
    client.tasks = {t};
    auto done = client.downProcessTasksBatch(Context::Background());
    ASSERT_TRUE(done) << done.error().message();
    EXPECT_EQ(server.Requests("/dawn/a.bin").size(), 7u);
    EXPECT_EQ(ReadFile(t.out), content);
    EXPECT_EQ(remembered(file.Path), file.MD5);
}

TEST_F(TransferTest, CancelledRunLeavesRecordAndIsNotRetried) {
    const std::string content = PatternBytes(6 * kMiB);
    const model::CdnFile file =
        serve("dawn/big.bin", content, {.acceptRanges = true, .holdAfter = 2 * kMiB});
    client.tasks = {task(file)};
    auto [ctx, cancel] = WithCancel(Context::Background());
    auto run = runAsync(ctx);

    ASSERT_TRUE(server.WaitHeld("/dawn/big.bin"));
    ASSERT_TRUE(eventually([&] { return client.downBytes.load() == 2 * kMiB; }));
    cancel();
    ASSERT_EQ(run.wait_for(30s), std::future_status::ready);
    Status done = run.get();
    ASSERT_FALSE(done);
    EXPECT_TRUE(done.error().Is(ErrorKind::Cancelled)) << done.error().message();

    const std::string out = client.tasks[0].out;
    EXPECT_EQ(ReadFile(out + ".download"), recordText(file.MD5, 2 * kMiB));
    EXPECT_EQ(fs::file_size(out), static_cast<uintmax_t>(2 * kMiB));
    EXPECT_EQ(server.Requests("/dawn/big.bin").size(), 1u);
    EXPECT_FALSE(log.Contains("Download error"));
    server.Release("/dawn/big.bin");
}

TEST_F(TransferTest, APartialFileLongerThanItsRecordIsCutBackBeforeItResumes) {
    // A kill between a write and the next record leaves bytes the record
    // does not vouch for.
    const std::string content = PatternBytes(6 * kMiB);
    const model::CdnFile file = serve("dawn/big.bin", content, {.acceptRanges = true});
    downtask t = task(file);
    WriteFile(t.out, content.substr(0, 2 * kMiB) + std::string(kMiB, 'x'));
    WriteFile(t.out + ".download", recordText(file.MD5, 2 * kMiB));
    t.loadResume();
    ASSERT_TRUE(t.resume);

    attemptResult result = client.downDoTask(Context::Background(), t);
    ASSERT_FALSE(result.err) << result.err->message();
    EXPECT_EQ(server.Requests("/dawn/big.bin").at(0).range, "bytes=2097152-");
    EXPECT_EQ(ReadFile(t.out), content);
}

TEST_F(TransferTest, AQuietServerFailsTheAttemptAndTheRetryCarriesOn) {
    client.stallTimeout = 300ms;
    struct Case {
        std::string path;
        ServedFile options;
        std::string logged;
    } cases[] = {
        {"dawn/silent.bin",
         {.holdAnswer = true},
         "Download error: file request failed dawn/silent.bin: no data received for 300ms, Retry "
         "1"},
        {"dawn/stalled.bin",
         {.holdAfter = 64 * 1024},
         "Download error: download dawn/stalled.bin error: no data received for 300ms, Retry 1"},
    };
    for (const Case& c : cases) {
        const std::string content = PatternBytes(256 * 1024);
        client.tasks = {task(serve(c.path, content, c.options))};
        auto run = runAsync(Context::Background());
        ASSERT_TRUE(eventually([&] { return log.Contains(c.logged); })) << c.path;
        server.Release("/" + c.path);
        ASSERT_EQ(run.wait_for(30s), std::future_status::ready) << c.path;
        auto done = run.get();
        ASSERT_TRUE(done) << done.error().message();
        EXPECT_EQ(ReadFile(client.tasks[0].out), content) << c.path;
        EXPECT_GE(server.Requests("/" + c.path).size(), 2u) << c.path;
    }
}

TEST_F(TransferTest, ContentLongerThanListedStopsAtTheSizeAndIsNotFetchedAgain) {
    model::CdnFile longBody = serve("dawn/long.bin", PatternBytes(3 * kMiB));
    longBody.Size = kMiB;
    // 64 MiB of zeros in about 64 KiB.
    model::CdnFile bomb = entry("dawn/bomb.bin", std::string(kMiB, '\0'));
    bomb.Versions["deflate"] =
        serve("dawn/bomb.bin.z", testing::ZlibCompress(std::string(64 * kMiB, '\0')));
    struct Case {
        model::CdnFile file;
        std::string served;
        std::string error;
    } cases[] = {
        {longBody, "/dawn/long.bin",
         "download dawn/long.bin error: body is longer than the listed 1048576 bytes"},
        {bomb, "/dawn/bomb.bin.z",
         "download dawn/bomb.bin error: inflated content is longer than the listed 1048576 bytes"},
    };
    for (const Case& c : cases) {
        client.tasks = {task(c.file)};
        auto done = client.downProcessTasksBatch(Context::Background());
        ASSERT_FALSE(done) << c.served;
        EXPECT_EQ(done.error().message(), c.error);
        EXPECT_EQ(server.Requests(c.served).size(), 1u) << c.served;
        EXPECT_FALSE(fs::exists(client.tasks[0].out)) << c.served;
    }
    EXPECT_FALSE(log.Contains("Download error"));
}

// A missing size decodes as 0: such an entry has no length to hold the body
// to and is judged by its MD5 alone, plain or compressed.
TEST_F(TransferTest, AnEntryListedWithoutASizeIsFetchedAndCheckedByItsMd5) {
    const std::string content = PatternBytes(200 * 1024);
    model::CdnFile plain = serve("dawn/plain.bin", content);
    plain.Size = 0;
    model::CdnFile packed = entry("dawn/packed.bin", content);
    packed.Size = 0;
    packed.Versions["deflate"] = serve("dawn/packed.bin.z", testing::ZlibCompress(content));
    packed.Versions["deflate"].Size = 0;
    client.tasks = {task(plain), task(packed)};
    auto done = client.downProcessTasksBatch(Context::Background());
    ASSERT_TRUE(done) << done.error().message();
    EXPECT_EQ(ReadFile(home / "dawn/plain.bin"), content);
    EXPECT_EQ(ReadFile(home / "dawn/packed.bin"), content);

    // Without a size the MD5 still refuses a wrong body.
    model::CdnFile wrong = serve("dawn/wrong.bin", content + "tail");
    wrong.Size = 0;
    wrong.MD5 = plain.MD5;
    downtask t = task(wrong);
    attemptResult result = client.downDoTask(Context::Background(), t);
    ASSERT_TRUE(result.err);
    EXPECT_THAT(result.err->message(),
                ::testing::HasSubstr("md5 for downloaded file dawn/wrong.bin"));
    EXPECT_TRUE(result.retryable);
}

TEST_F(TransferTest, FirstFinalErrorStopsTheOtherWorkers) {
    const std::string large = PatternBytes(6 * kMiB);
    const model::CdnFile b = serve("dawn/b.bin", large, {.acceptRanges = true, .holdAfter = kMiB});
    const model::CdnFile c = serve("dawn/c.bin", large, {.acceptRanges = true, .holdAfter = kMiB});
    const model::CdnFile a = serve("dawn/blocked/a.bin", "abc", {.holdAnswer = true});
    WriteFile(home / "dawn/blocked", "a file where a folder should be");
    client.tasks = {task(b), task(c), task(a)};
    auto run = runAsync(Context::Background());

    ASSERT_TRUE(server.WaitHeld("/dawn/b.bin"));
    ASSERT_TRUE(server.WaitHeld("/dawn/c.bin"));
    ASSERT_TRUE(server.WaitHeld("/dawn/blocked/a.bin"));
    ASSERT_TRUE(eventually([&] { return client.downBytes.load() == 2 * kMiB; }));
    server.Release("/dawn/blocked/a.bin");

    ASSERT_EQ(run.wait_for(30s), std::future_status::ready);
    Status done = run.get();
    ASSERT_FALSE(done);
    EXPECT_TRUE(done.error().message().starts_with("could not create dir for " +
                                                   client.tasks[2].out + ": "))
        << done.error().message();
    EXPECT_EQ(server.Requests("/dawn/blocked/a.bin").size(), 1u);
    for (const downtask& stopped : {client.tasks[0], client.tasks[1]}) {
        EXPECT_EQ(server.Requests("/" + stopped.in.Path).size(), 1u) << stopped.in.Path;
        EXPECT_EQ(ReadFile(stopped.out + ".download"), recordText(stopped.in.MD5, kMiB))
            << stopped.in.Path;
    }
}

TEST_F(TransferTest, AtMostFourTransfersAtOnce) {
    std::vector<std::string> contents;
    for (int i = 0; i < 6; ++i) {
        const std::string path = "dawn/f" + std::to_string(i) + ".bin";
        contents.push_back(PatternBytes(kMiB + i));
        client.tasks.push_back(task(serve(path, contents.back(), {.holdAfter = 64 * 1024})));
    }
    auto run = runAsync(Context::Background());
    ASSERT_TRUE(server.WaitInFlight(4));
    for (const downtask& t : client.tasks) server.Release("/" + t.in.Path);

    ASSERT_EQ(run.wait_for(30s), std::future_status::ready);
    Status done = run.get();
    ASSERT_TRUE(done) << done.error().message();
    EXPECT_EQ(server.PeakInFlight(), 4);
    for (size_t i = 0; i < client.tasks.size(); ++i)
        EXPECT_EQ(ReadFile(client.tasks[i].out), contents[i]);
}

}  // namespace
}  // namespace tarnholt::client

namespace tarnholt::client {
namespace {

// Gives `content` in pieces of uneven sizes, as a network does.
class unevenReader final : public ByteReader {
public:
    explicit unevenReader(std::string content) : content_(std::move(content)) {}
    Result<size_t> Read(char* buffer, size_t size) override {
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
        const std::initializer_list<int64_t> sizes{
            0, 1, 256 * 1024 - 1, 256 * 1024, 5 * 256 * 1024 + 7, 3 * kMiB + 3};
        for (int64_t size : sizes) {
            const std::string content = PatternBytes(size);
            const std::string path = PathToUtf8(dir / "copy.bin");
            auto file = FileWriter::Create(path);
            ASSERT_TRUE(file);
            unevenReader source(content);
            platform::Md5 md5;
            CopyResult copied = copyWithMd5(source, **file, md5, nullptr, aside);
            ASSERT_FALSE(copied.err) << copied.err->message();
            ASSERT_TRUE((*file)->Close());
            EXPECT_EQ(copied.written, size);
            EXPECT_EQ(md5.HexDigest(), Md5Hex(content)) << "aside " << aside << " size " << size;
            EXPECT_EQ(ReadFile(dir / "copy.bin"), content);
        }
    }
}

TEST_F(TransferTest, ALargeFileHashedBesideItsTransferIsStillCheckedWhole) {
    const std::string content = PatternBytes(9 * kMiB + 12345);
    const model::CdnFile file = serve("dawn/large.bin", content, {.corruptCount = 1});
    downtask t = task(file);

    attemptResult first = client.downDoTask(Context::Background(), t);
    ASSERT_TRUE(first.err);
    std::string corrupted = content;
    corrupted[0] = static_cast<char>(~corrupted[0]);
    EXPECT_EQ(first.err->message(), "md5 for downloaded file dawn/large.bin " + Md5Hex(corrupted) +
                                        " is differs from expected " + file.MD5);

    attemptResult second = client.downDoTask(Context::Background(), t);
    ASSERT_FALSE(second.err) << second.err->message();
    EXPECT_EQ(ReadFile(t.out), content);
    EXPECT_EQ(remembered(file.Path), file.MD5);
}

}  // namespace
}  // namespace tarnholt::client
