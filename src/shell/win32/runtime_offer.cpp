/*
 * Makes sure a recent enough WebView2 runtime is registered, asking the player before anything is
 * downloaded. EnsureRuntime looks for one first and, if there is none, runs InstallOnce up to
 * twice, with a question before each try. InstallOnce downloads to a temporary file, holds it
 * open, checks its signature if the settings ask for it, runs it and looks for the runtime again.
 * Each failure is both shown to the player and returned as an error.
 */
#include "shell/win32/runtime_offer.h"

#include <fmt/format.h>

#include <cstdio>
#include <filesystem>

#include "base/path.h"
#include "hreq/request.h"
#include "logger/logger.h"
#include "platform/process.h"
#include "platform/utf16_win.h"
#include "shell/win32/authenticode.h"

namespace tarnholt::shell::win32 {
namespace {

using platform::Utf16;

constexpr const wchar_t* kTitle = L"Tarnholt Launcher";
constexpr auto kDownloadTimeout = std::chrono::minutes(10);

std::string Question() {
    return fmt::format(
        "Для работы лаунчера нужен компонент Microsoft Edge WebView2 Runtime версии {} или новее, "
        "а на этом компьютере его нет или он устарел.\n\nСкачать и установить его сейчас?",
        kMinimumRuntimeText);
}

// Any result but Yes counts as a refusal, including a message box that could not be shown.
bool AskToInstall() {
    return ::MessageBoxW(nullptr, Utf16(Question()).c_str(), kTitle,
                         MB_YESNO | MB_ICONQUESTION | MB_SETFOREGROUND | MB_TOPMOST) == IDYES;
}

void ShowError(const std::string& text) {
    ::MessageBoxW(nullptr, Utf16(text).c_str(), kTitle,
                  MB_OK | MB_ICONERROR | MB_SETFOREGROUND | MB_TOPMOST);
}

// A file of our own in the system's temporary folder, removed whatever
// happens: nothing half-downloaded stays behind.
class TempInstaller {
public:
    // Only composes the name; Download creates the file. The process id keeps two launchers
    // running at once from writing to the same path.
    TempInstaller() {
        wchar_t dir[MAX_PATH + 1] = {};
        ::GetTempPathW(MAX_PATH, dir);
        path_ = std::filesystem::path(dir) /
                (L"tarnholt-webview2-setup-" + std::to_wstring(::GetCurrentProcessId()) + L".exe");
    }
    ~TempInstaller() {
        // The overload with an error code does not throw, which a destructor must not do; a file
        // that is already gone or was never created is fine too.
        std::error_code ignored;
        std::filesystem::remove(path_, ignored);
    }
    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
};

// Streams the body to disk in 64 KB pieces. On failure a partial file may remain, and the caller's
// TempInstaller removes it.
Status Download(const std::string& url, const std::filesystem::path& to) {
    auto request = hreq::Request::ReqTimeout(kDownloadTimeout);
    request.SetUrl(url);
    TARNHOLT_RETURN_IF_ERROR(request.Do());
    // Any other answer is refused before the file is created, so an error page is not saved as a
    // program.
    if (request.Code() != 200)
        return Fail(fmt::format("{} answered with code {}", url, request.Code()));
    FILE* file = ::_wfopen(to.wstring().c_str(), L"wb");
    if (!file) return Fail(fmt::format("cannot create {}", PathToUtf8(to)));
    char buffer[64 * 1024];
    Status status;
    size_t total = 0;
    for (;;) {
        auto n = request.Body().Read(buffer, sizeof buffer);
        if (!n) {
            status = Fail(n.error());
            break;
        }
        // A read of zero bytes is the end of the body.
        if (*n == 0) break;
        if (std::fwrite(buffer, 1, *n, file) != *n) {
            status = Fail(fmt::format("cannot write {}", PathToUtf8(to)));
            break;
        }
        total += *n;
    }
    // Closing flushes the last buffered bytes, so a full disk may show up only here. An earlier
    // error is kept, being the cause.
    if (std::fclose(file) != 0 && status)
        status = Fail(fmt::format("cannot write {}", PathToUtf8(to)));
    // Without this a successful answer with no body would pass as a finished download.
    if (status && total == 0) status = Fail(fmt::format("{} sent an empty file", url));
    return status;
}

// One attempt: download, check, run silently, look again.
Result<InstalledRuntime> InstallOnce(const RuntimeOfferSettings& settings) {
    // Declared before `held` so that it is destroyed after it: the held handle does not share
    // deletion, and the file could not be removed while it is open.
    TempInstaller installer;
    TLOG("Downloading the WebView2 runtime installer from {}", settings.installer_url);
    if (auto fetched = Download(settings.installer_url, installer.Path()); !fetched) {
        ShowError("Не удалось скачать установщик WebView2 Runtime.\n\n" +
                  fetched.error().Message());
        return Fail(Wrapf(fetched.error(), "download the WebView2 runtime installer: {}"));
    }
    // Held from the check until the installer has ended: in the temporary
    // folder any program of the user could otherwise swap it in between.
    auto held = HeldFile::Open(installer.Path().wstring());
    // Download has closed its writing handle by now, which this open needs, as it shares reading
    // only.
    if (!held) {
        ShowError("Не удалось открыть загруженный установщик WebView2 Runtime.\n\n" +
                  held.error().Message());
        return Fail(Wrapf(held.error(), "install the WebView2 runtime: {}"));
    }
    // Comes after the hold and before the run, so the file that passed is the one started below.
    if (settings.require_microsoft_signature) {
        if (auto signed_by = VerifyMicrosoftSignature(*held); !signed_by) {
            ShowError(
                "Загруженный установщик WebView2 Runtime не подписан корпорацией Microsoft, "
                "поэтому он не будет запущен.\n\n" +
                signed_by.error().Message());
            return Fail(Wrapf(signed_by.error(), "the WebView2 runtime installer was refused: {}"));
        }
    }
    TLOG("Installing the WebView2 runtime");
    if (auto ran = platform::RunProcess(
            {.program = PathToUtf8(installer.Path()), .args = {"/silent", "/install"}});
        !ran) {
        ShowError("Не удалось установить WebView2 Runtime: установщик завершился с ошибкой.\n\n" +
                  ran.error().Message());
        return Fail(Wrapf(ran.error(), "install the WebView2 runtime: {}"));
    }
    // The installer's success is not taken as proof: the runtime must be found and be recent
    // enough.
    auto runtime = FindRuntime();
    if (!runtime || !IsRecentEnough(*runtime)) {
        ShowError(
            "Установщик WebView2 Runtime завершил работу, но подходящая версия так и не "
            "появилась.");
        return Fail(
            "the WebView2 runtime installer finished, but no recent enough runtime is registered");
    }
    TLOG("WebView2 runtime installed");
    return *runtime;
}

}  // namespace

Result<InstalledRuntime> EnsureRuntime(const RuntimeOfferSettings& settings) {
    // The usual path: nothing is asked, downloaded or logged.
    if (auto runtime = FindRuntime(); runtime && IsRecentEnough(*runtime)) return *runtime;
    TLOG("The WebView2 runtime is missing or older than {}", kMinimumRuntimeText);
    // Stays empty until an attempt fails, which tells a plain refusal from a failed installation
    // at the end.
    std::optional<Error> last;
    for (int attempt = 0; attempt < 2; ++attempt) {
        // Declining the second question ends the loop but keeps the first attempt's error for the
        // caller.
        if (!AskToInstall()) break;
        auto installed = InstallOnce(settings);
        if (installed) return installed;
        last = installed.error();
    }
    if (last) return Fail(Wrapf(*last, "the WebView2 runtime could not be installed: {}"));
    return Fail(fmt::format(
        "the WebView2 runtime is missing or older than {}, and its installation was declined",
        kMinimumRuntimeText));
}

}  // namespace tarnholt::shell::win32
