/*
 * Compares the MD5 of the running executable with this platform's entry in the CDN's launcher
 * document and, on request, downloads the listed build, swaps it in and starts it. ScheduleCheck
 * runs Check on its own thread; what that leaves in result_, file_ and checking_ is shared under
 * mu_, and GetCachedResult waits for it to finish. UpdateAndRestart works from file_, so a check
 * must have found an update first. It ends in Restart, which hands the new process a counter
 * raised by one, so a chain of restarts that changes nothing comes to an end.
 */
#include "app/updater/updater.h"

#include <fmt/format.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>

#include "app/client/body_chain.h"
#include "app/updater/kill_parent.h"
#include "app/updater/replace_executable.h"
#include "base/path.h"
#include "hreq/request.h"
#include "logger/logger.h"
#include "platform/md5.h"
#include "platform/process.h"
#include "platform/self_process.h"
#include "platform/target.h"

namespace tarnholt::updater {
namespace {

constexpr auto kCheckTimeout = std::chrono::seconds(20);
constexpr auto kDownloadTimeout = std::chrono::seconds(60);
constexpr int kMaxRestarts = 3;

#ifdef _WIN32
constexpr std::string_view kExecutableName = "launcher.exe";
#else
constexpr std::string_view kExecutableName = "launcher";
#endif

Result<std::string> FileMd5(const std::string& path) {
    std::ifstream in(PathFromUtf8(path), std::ios::binary);
    if (!in) return Fail(Errorf("open {}: cannot read the file", path));
    platform::Md5 md5;
    char buffer[64 * 1024];
    // The last read usually comes up short and reports failure, yet gcount() still holds its
    // bytes. A 100 KiB file gives 65536 bytes, then 36864 with a failed read, then 0, which ends
    // the loop.
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0)
        md5.Update(std::string_view(buffer, static_cast<size_t>(in.gcount())));
    // End of file also stops the loop, so only bad() tells a real read error from a normal end.
    if (in.bad()) return Fail(Errorf("read {}: cannot read the file", path));
    return md5.HexDigest();
}

}  // namespace

std::string LauncherEntryPath() {
    return fmt::format("launcher/{}-{}/{}", platform::kTargetOs, platform::kTargetArch,
                       kExecutableName);
}

Updater::Updater(UpdaterOptions options) : options_(std::move(options)) {}

Updater::~Updater() {
    if (task_.joinable()) task_.join();
}

void Updater::ScheduleCheck() {
    {
        std::lock_guard lock(mu_);
        // task_ stays joinable until the destructor joins it, so an Updater runs one check in its
        // lifetime and later calls return here.
        if (checking_ || task_.joinable()) return;
        // Set before the thread exists, so a GetCachedResult call made right after ScheduleCheck
        // waits instead of reading the initial false.
        checking_ = true;
    }
    task_ = std::thread([this] {
        // Runs without mu_ held: Check takes the same non-recursive mutex to store file_.
        auto found = Check();
        std::lock_guard lock(mu_);
        if (!found) TLOG("Update verifier error: {}", found.error());
        result_ = std::move(found);
        checking_ = false;
        checked_.notify_all();
    });
}

Result<bool> Updater::Check() {
    auto req = hreq::Request::ReqTimeout(kCheckTimeout);
    req.SetUrl(options_.cdn_base + "/3/launcher");
    std::vector<model::CdnFile> document;
    TARNHOLT_RETURN_IF_ERROR(req.DoJson(document), "cdn get launcher file {}");
    if (req.Code() != 200) return Fail(Errorf("invalid cdn response {}", req.BodyStringSafe()));
    req.Release();

    const std::string wanted = LauncherEntryPath();
    const model::CdnFile* entry = nullptr;
    for (const model::CdnFile& f : document)
        if (f.path == wanted) {
            entry = &f;
            break;
        }
    if (!entry)
        return Fail(Errorf("launcher file not found for {}-{}", platform::kTargetOs,
                           platform::kTargetArch));

    TARNHOLT_ASSIGN_OR_RETURN(auto exe, platform::ExecutablePath());
    TARNHOLT_ASSIGN_OR_RETURN(auto running, FileMd5(exe));
    // Compared as text, so both digests must use the same letter case to count as equal.
    if (running == entry->md5) return false;

    std::lock_guard lock(mu_);
    file_ = *entry;
    TLOG("Found an update for launcher");
    return true;
}

Result<bool> Updater::GetCachedResult() {
    std::unique_lock lock(mu_);
    checked_.wait(lock, [this] { return !checking_; });
    Result<bool> answer = result_;
    // A failed check does not block the launcher now, but the interface
    // offers the update from then on.
    if (!result_) result_ = true;
    return answer;
}

Status Updater::UpdateAndRestart() {
    std::optional<model::CdnFile> file;
    {
        std::lock_guard lock(mu_);
        // Copied so that the download and swap run without holding mu_.
        file = file_;
    }
    if (!file) return Fail("no file to update");
    // Counts 0 to 3 go on and 4 stops here; Restart passes on the count plus one.
    if (RestartCounter() > kMaxRestarts)
        return Fail("повторение процесса обновления более 3х раз, невозможно перезаписать файл");

    auto deflate = file->versions.find("deflate");
    const bool compressed = deflate != file->versions.end();
    auto req = hreq::Request::ReqTimeout(kDownloadTimeout);
    req.SetUrl(compressed ? deflate->second.url : file->url);
    TARNHOLT_RETURN_IF_ERROR(req.Do(), "download launcher update error: {}");

    // Decoded before the executable is touched, so a malformed digest fails with the old build
    // still in place. The digest and file->size describe the unpacked build, not the deflate
    // stream.
    TARNHOLT_ASSIGN_OR_RETURN(auto expected, DecodeHex(file->md5));

    client::BodyReader body(req.Body());
    // A listed compressed size bounds what is read off the network too.
    std::optional<client::CappedReader> capped_body;
    if (compressed && deflate->second.size > 0)
        capped_body.emplace(body, deflate->second.size, "body");
    // The readers stack by reference, body, then the optional cap, then the optional inflater, so
    // each must outlive the one built on it.
    client::ByteReader& received =
        capped_body ? static_cast<client::ByteReader&>(*capped_body) : body;
    std::unique_ptr<client::ZlibReader> inflater;
    if (compressed) {
        TARNHOLT_ASSIGN_OR_RETURN(auto opened, client::ZlibReader::Open(received));
        inflater = std::move(opened);
    }
    client::ByteReader& source = inflater ? static_cast<client::ByteReader&>(*inflater) : received;

    TARNHOLT_ASSIGN_OR_RETURN(auto exe, platform::ExecutablePath());
    SwapResult swapped = ReplaceExecutable(exe, source, expected, file->size);
    // The inflater reads from the request's body, so it goes before the request is released.
    inflater.reset();
    req.Release();
    // Only a failed swap whose rollback failed too returns to the caller; a swap error alone is
    // logged below and the restart goes ahead.
    if (swapped.err && swapped.rollback_err) {
        TLOG("self update error {}", *swapped.rollback_err);
        return Fail(*swapped.rollback_err);
    }
    // The restart hides why: without this line a chain that keeps failing
    // leaves nothing to go on.
    if (swapped.err) TLOG("self update error {}", *swapped.err);
    // Swapped or not, the next process checks again: an update that did not
    // happen is found again, and the counter ends a chain that keeps failing.
    return Restart();
}

Status Updater::Restart() {
    TLOG("Forking new instance");
    TARNHOLT_ASSIGN_OR_RETURN(auto exe, platform::ExecutablePath());
    // Runs before the start is attempted, so it has already happened even when RunProcess fails.
    if (options_.finish) options_.finish();

    platform::ProcessOptions start;
    start.program = exe;
    start.args = options_.args;
    start.inherit_stdio = true;
    start.env = {fmt::format("{}={}", kUpdateDoneVariable, RestartCounter() + 1)};
    TARNHOLT_RETURN_IF_ERROR(platform::RunProcess(std::move(start)));
    // The new build normally ends us long before this; it ended well first.
    std::fflush(nullptr);
    // _Exit skips static destructors and atexit handlers and need not flush stdio, hence the
    // explicit flush above.
    std::_Exit(0);
}

}  // namespace tarnholt::updater
