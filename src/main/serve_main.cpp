// tarnholt-serve: the launcher core with its interface served on loopback.
// Prints one line "serving http://127.0.0.1:PORT/?token=T" and serves until
// SIGINT/SIGTERM or a quit from the page.
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/bridge.h"
#include "app/page_setup.h"
#include "base/flag_set.h"
#include "build/build_info.h"
#include "logger/logger.h"
#include "main/shell_context_of.h"
#include "main/startup.h"
#include "platform/process_arguments.h"
#include "platform/signals.h"
#include "shell/http/http_front.h"

using namespace tarnholt;

int main(int argc, char** argv) {
    shell::HttpFront* running = nullptr;
    bool stopRequested = false;
    std::mutex runningMu;
    platform::OnStopRequest([&] {
        std::lock_guard lock(runningMu);
        stopRequested = true;
        if (running) running->Stop();
    });

    const std::vector<std::string> args = platform::ProcessArguments(argc, argv);
    auto commandLine =
        startup::ParseCommandLine(platform::ProgramPath(argc, argv), args, /*withListen=*/true);
    // A help request is answered and nothing is started: no home, no server.
    if (commandLine.parseError && FlagSet::IsHelpRequest(*commandLine.parseError)) {
        std::printf("usage: tarnholt-serve [flags]\n%s",
                    startup::HelpText(*commandLine.flags).c_str());
        return 0;
    }
    std::string home = commandLine.dir.empty() ? startup::getHomeDir() : commandLine.dir;
    logger::Init(home + "/launcher.log");
    startup::StartErrorReporting();

    app::App application(home, commandLine.noUpdate, args);
    application.Init();
    bridge::BridgeTable bridge = app::MakeBridge(application);

    // The loopback front exists for development and tests: a development
    // build lets its page's runtime be driven directly.
    std::string pageSetup = app::NetworkScript();
    if (build::IsDevBuild()) pageSetup += app::TestHooksScript();
    shell::HttpFront front(bridge, shell::NewBridgeToken(), std::move(pageSetup));
    startup::ShellContextOf<shell::HttpFront> shellContext(front);
    auto port = front.Listen(commandLine.listen);
    if (!port) {
        TLOG("Application start error: {}", port.error());
        startup::FlushErrorReports();
        logger::Close();
        return 1;
    }
    startup::handleFlagsError(
        [](const std::string&, const std::string& text) { std::fputs(text.c_str(), stderr); },
        *commandLine.flags, commandLine.parseError);
    application.OnShellStartup(&shellContext);

    std::printf("serving http://127.0.0.1:%d/?token=%s\n", *port, front.Token().c_str());
    std::fflush(stdout);
    bool stopEarly = false;
    {
        std::lock_guard lock(runningMu);
        running = &front;
        stopEarly = stopRequested;
    }
    if (!stopEarly) front.Run();
    {
        std::lock_guard lock(runningMu);
        running = nullptr;
    }
    application.OnShellShutdown(&shellContext);
    startup::FlushErrorReports();
    logger::Close();
    return 0;
}
