/*
 * Holds the start-up steps the entry points share: reading the flags, finding and making the home
 * folder, and starting and flushing error reports. A parse error is stored in the CommandLine and
 * not acted on, so the caller can first open the log and its front and then pass the error to
 * HandleFlagsError. The home folder has to be settled before logger::Init, because the log lives
 * inside it.
 */
#include "main/startup.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "app/network.h"
#include "base/path.h"
#include "build/build_info.h"
#include "logger/logger.h"
#include "platform/self_process.h"
#include "platform/user_dirs.h"
#include "report/report.h"

namespace tarnholt::startup {
namespace {

// Through the platform: on Windows the narrow environment is in the local
// code page, not UTF-8.
std::string Env(const char* name) {
    return platform::GetEnv(name).value_or("");
}

std::string BaseFolder() {
    // The first candidate that is not empty wins. AppData and USERPROFILE are Windows variables,
    // so other systems normally fall through to the platform's data folder.
    for (std::string candidate : {Env("AppData"), Env("USERPROFILE"), platform::DefaultDataDir(),
                                  platform::ExecutableDir()})
        if (!candidate.empty()) return candidate;
    return ".";
}

}  // namespace

CommandLine ParseCommandLine(const std::string& program, const std::vector<std::string>& args,
                             bool with_listen) {
    CommandLine cl;
    cl.flags = std::make_unique<FlagSet>(program);
    std::string* dir = cl.flags->String("dir", "", "override .tarnholt dir");
    bool* no_update = cl.flags->Bool("no-update", false, "disable update check");
    // Null without with_listen: the flag is then not registered, and cl.listen keeps its initial
    // value.
    std::string* listen =
        with_listen ? cl.flags->String("listen", "127.0.0.1:0", "loopback address to serve on")
                    : nullptr;
    // A failed parse does not return early; the flag values as they stand are still copied below.
    if (auto parsed = cl.flags->Parse(args); !parsed) cl.parse_error = parsed.error();
    // One clean, absolute home for the whole run, however it was spelled.
    if (!dir->empty()) {
        std::error_code ec;
        const auto given = PathFromUtf8(*dir);
        const auto absolute = std::filesystem::absolute(given, ec);
        // If no absolute form can be had, the path is cleaned and used as given.
        cl.dir = PathToUtf8(CleanPath(ec ? given : absolute));
    }
    cl.no_update = *no_update;
    if (listen) cl.listen = *listen;
    return cl;
}

std::string HelpText(const FlagSet& flags) {
    return "Command line arguments:\n" + flags.Defaults();
}

std::string GetHomeDir() {
    std::filesystem::path home = PathFromUtf8(BaseFolder()) / ".tarnholt";
    std::error_code ec;
    if (auto absolute = std::filesystem::absolute(home, ec); !ec) home = absolute;
    bool created = std::filesystem::create_directories(home, ec);
    // Callers open the log only after this returns, so the reason goes to standard error. Without
    // a home there is nothing to run on.
    if (ec) {
        std::fprintf(stderr, "Error create .tarnholt dir mkdir %s: %s\n", PathToUtf8(home).c_str(),
                     ec.message().c_str());
        std::exit(1);
    }
    // Only a folder made by this call gets 0750; one that was already there keeps its access
    // rights. A failure to set them is not fatal.
    if (created)
        std::filesystem::permissions(home, std::filesystem::perms(0750),
                                     std::filesystem::perm_options::replace, ec);
    return PathToUtf8(home);
}

void StartErrorReporting() {
    report::Options options;
    options.dsn = app::Net().error_report_dsn;
    options.debug = true;
    options.server_name = "client";
    options.release = "fernwell@" + std::string(build::kLauncherVersion);
    options.environment = build::IsDevBuild() ? "development" : "production";
    options.integrations = report::LauncherIntegrationFilter;
    // A failed start is logged and the launch goes on without error reports.
    if (auto started = report::Init(std::move(options)); !started)
        TLOG("Error reporting init error: {}", started.error());
}

void FlushErrorReports() {
    report::Flush(std::chrono::seconds(2));
}

void HandleFlagsError(const std::function<void(const std::string&, const std::string&)>& show_help,
                      const FlagSet& flags, const std::optional<Error>& parse_error) {
    if (!parse_error) return;
    // A help request arrives as a parse error too, but is answered through show_help; other errors
    // only reach the log, and the program carries on.
    if (FlagSet::IsHelpRequest(*parse_error)) {
        show_help(kHelpTitle, HelpText(flags));
        return;
    }
    TLOG("Error parse flags: {}", *parse_error);
}

}  // namespace tarnholt::startup
