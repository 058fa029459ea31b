// tarnholt-launcher: the desktop program. Reads the command line, opens the
// log, starts error reporting, builds the application, then shows the
// interface in its window until the window closes.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/bridge.h"
#include "app/network.h"
#include "app/page_setup.h"
#include "base/flag_set.h"
#include "base/path.h"
#include "build/build_info.h"
#include "logger/logger.h"
#include "main/shell_context_of.h"
#include "main/startup.h"
#include "platform/process_arguments.h"
#include "platform/signals.h"
#include "shell/single_instance.h"
#include "shell/window_shell.h"

using namespace tarnholt;

namespace {

// The same in every build, so any two launchers of one user find each other.
constexpr const char* kSingleInstanceId = "5d0f6c3e-8a41-4b9e-a7d2-3c61e9f08b57";

std::string WorkingDir() {
    std::error_code ec;
    auto dir = std::filesystem::current_path(ec);
    return ec ? "" : PathToUtf8(dir);
}

// Ctrl+C in a terminal closes the window as the user would; a request that
// comes before the window exists closes it as soon as it opens.
class StopRequests {
public:
    StopRequests() {
        platform::OnStopRequest([this] {
            std::lock_guard lock(mu_);
            requested_ = true;
            if (window_) window_->Quit();
        });
    }
    void Attach(shell::WindowShell* window) {
        std::lock_guard lock(mu_);
        window_ = window;
        if (requested_) window_->Quit();
    }

private:
    std::mutex mu_;
    bool requested_ = false;
    shell::WindowShell* window_ = nullptr;
};

}  // namespace

int main(int argc, char** argv) {
    StopRequests stop;
    const std::vector<std::string> args = platform::ProcessArguments(argc, argv);
    auto command_line = startup::ParseCommandLine(platform::ProgramPath(argc, argv), args);
    // The help box needs the window; a terminal gets the text as well, so a
    // machine without a display still answers.
    if (command_line.parse_error && FlagSet::IsHelpRequest(*command_line.parse_error))
        std::fputs(startup::HelpText(*command_line.flags).c_str(), stderr);
    const std::string home = command_line.dir.empty() ? startup::GetHomeDir() : command_line.dir;
    logger::Init(home + "/launcher.log");
    startup::StartErrorReporting();

    app::App application(home, command_line.no_update, args);
    application.Init();
    bridge::BridgeTable bridge = app::MakeBridge(application);

    // A WebDriver session starts its own launcher with a private home; it takes
    // no part in the one-instance rule.
    const char* automation_variable = std::getenv("TARNHOLT_AUTOMATION");
    const bool automation =
        build::IsDevBuild() && automation_variable && std::string(automation_variable) == "1";
    auto lock = automation ? nullptr
                           : shell::SingleInstance::Acquire(
                                 kSingleInstanceId, {args, WorkingDir()},
                                 [&application](shell::HandOver) { application.ToForeground(); },
                                 &shell::WindowShell::LauncherWindowOpen);
    if (lock && lock->GetOutcome() == shell::SingleInstance::Outcome::kHandedOver) {
        // The running launcher shows itself; this one ends at once.
        std::fflush(nullptr);
        std::_Exit(0);
    }

    auto window = shell::WindowShell::Create();
    startup::ShellContextOf<shell::WindowShell> shell_context(*window);
    stop.Attach(window.get());
    shell::WindowSettings settings;
    settings.data_dir = PathToUtf8(PathFromUtf8(home) / "webview");
    settings.developer_tools = build::IsDevBuild();
    settings.automation = automation;
    settings.page_setup_script = app::NetworkScript();
    if (automation) settings.page_setup_script += app::TestHooksScript();
    settings.runtime_installer_url = app::Net().web_view_runtime_installer;
    settings.on_startup = [&] {
        startup::HandleFlagsError(
            [&window](const std::string& title, const std::string& text) {
                window->ShowMessage(shell::MessageKind::kInfo, title, text);
            },
            *command_line.flags, command_line.parse_error);
        application.OnShellStartup(&shell_context);
    };
    settings.on_shutdown = [&] { application.OnShellShutdown(&shell_context); };

    if (auto ran = window->Run(settings, bridge); !ran)
        TLOG("Application start error: {}", ran.error());
    lock.reset();
    startup::FlushErrorReports();
    logger::Close();
    // Calls still running (a download, a game's waiter) end with the process.
    std::fflush(nullptr);
    std::_Exit(0);
}
