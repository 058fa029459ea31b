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
std::string env(const char* name) {
    return platform::GetEnv(name).value_or("");
}

std::string baseFolder() {
    for (std::string candidate : {env("AppData"), env("USERPROFILE"), platform::DefaultDataDir(),
                                  platform::ExecutableDir()})
        if (!candidate.empty()) return candidate;
    return ".";
}

}  // namespace

CommandLine ParseCommandLine(const std::string& program, const std::vector<std::string>& args,
                             bool withListen) {
    CommandLine cl;
    cl.flags = std::make_unique<FlagSet>(program);
    std::string* dir = cl.flags->String("dir", "", "override .tarnholt dir");
    bool* noUpdate = cl.flags->Bool("no-update", false, "disable update check");
    std::string* listen =
        withListen ? cl.flags->String("listen", "127.0.0.1:0", "loopback address to serve on")
                   : nullptr;
    if (auto parsed = cl.flags->Parse(args); !parsed) cl.parseError = parsed.error();
    // One clean, absolute home for the whole run, however it was spelled.
    if (!dir->empty()) {
        std::error_code ec;
        const auto given = PathFromUtf8(*dir);
        const auto absolute = std::filesystem::absolute(given, ec);
        cl.dir = PathToUtf8(CleanPath(ec ? given : absolute));
    }
    cl.noUpdate = *noUpdate;
    if (listen) cl.listen = *listen;
    return cl;
}

std::string HelpText(const FlagSet& flags) {
    return "Command line arguments:\n" + flags.Defaults();
}

std::string getHomeDir() {
    std::filesystem::path home = PathFromUtf8(baseFolder()) / ".tarnholt";
    std::error_code ec;
    if (auto absolute = std::filesystem::absolute(home, ec); !ec) home = absolute;
    bool created = std::filesystem::create_directories(home, ec);
    if (ec) {
        std::fprintf(stderr, "Error create .tarnholt dir mkdir %s: %s\n", PathToUtf8(home).c_str(),
                     ec.message().c_str());
        std::exit(1);
    }
    if (created)
        std::filesystem::permissions(home, std::filesystem::perms(0750),
                                     std::filesystem::perm_options::replace, ec);
    return PathToUtf8(home);
}

void StartErrorReporting() {
    report::Options options;
    options.Dsn = app::Net().ErrorReportDsn;
    options.Debug = true;
    options.ServerName = "client";
    options.Release = "fernwell@" + std::string(build::LauncherVersion);
    options.Environment = build::IsDevBuild() ? "development" : "production";
    options.Integrations = report::LauncherIntegrationFilter;
    if (auto started = report::Init(std::move(options)); !started)
        TLOG("Error reporting init error: {}", started.error());
}

void FlushErrorReports() {
    report::Flush(std::chrono::seconds(2));
}

void handleFlagsError(const std::function<void(const std::string&, const std::string&)>& showHelp,
                      const FlagSet& flags, const std::optional<Error>& parseError) {
    if (!parseError) return;
    if (FlagSet::IsHelpRequest(*parseError)) {
        showHelp(kHelpTitle, HelpText(flags));
        return;
    }
    TLOG("Error parse flags: {}", *parseError);
}

}  // namespace tarnholt::startup
