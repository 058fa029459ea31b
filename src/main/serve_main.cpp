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
    bool stop_requested = false;
    std::mutex running_mu;
    platform::OnStopRequest([&] {
        std::lock_guard lock(running_mu);
        stop_requested = true;
        if (running) running->Stop();
    });

    const std::vector<std::string> args = platform::ProcessArguments(argc, argv);
    auto command_line =
        startup::ParseCommandLine(platform::ProgramPath(argc, argv), args, /*withListen=*/true);
    // A help request is answered and nothing is started: no home, no server.
    if (command_line.parse_error && FlagSet::IsHelpRequest(*command_line.parse_error)) {
        std::printf("usage: tarnholt-serve [flags]\n%s",
                    startup::HelpText(*command_line.flags).c_str());
        return 0;
    }
    std::string home = command_line.dir.empty() ? startup::GetHomeDir() : command_line.dir;
    logger::Init(home + "/launcher.log");
    startup::StartErrorReporting();

    app::App application(home, command_line.no_update, args);
    application.Init();
    bridge::BridgeTable bridge = app::MakeBridge(application);

    // The loopback front exists for development and tests: a development
    // build lets its page's runtime be driven directly.
    std::string page_setup = app::NetworkScript();
    if (build::IsDevBuild()) page_setup += app::TestHooksScript();
    shell::HttpFront front(bridge, shell::NewBridgeToken(), std::move(page_setup));
    startup::ShellContextOf<shell::HttpFront> shell_context(front);
    auto port = front.Listen(command_line.listen);
    if (!port) {
        TLOG("Application start error: {}", port.error());
        startup::FlushErrorReports();
        logger::Close();
        return 1;
    }
    startup::HandleFlagsError(
        [](const std::string&, const std::string& text) { std::fputs(text.c_str(), stderr); },
        *command_line.flags, command_line.parse_error);
    application.OnShellStartup(&shell_context);

    std::printf("serving http://127.0.0.1:%d/?token=%s\n", *port, front.Token().c_str());
    std::fflush(stdout);
    bool stop_early = false;
    {
        std::lock_guard lock(running_mu);
        running = &front;
        stop_early = stop_requested;
    }
    if (!stop_early) front.Run();
    {
        std::lock_guard lock(running_mu);
        running = nullptr;
    }
    application.OnShellShutdown(&shell_context);
    startup::FlushErrorReports();
    logger::Close();
    return 0;
}
