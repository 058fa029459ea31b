// The desktop window that shows the interface: a frameless fixed-size window
// with a web view, the built interface served from memory, the bridge bound
// to the page, and the few window operations page and core ask for. One
// portable interface; the body lives in gtk/ (Linux) or win32/ (Windows).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/error.h"
#include "bridge/bridge_table.h"

namespace tarnholt::shell {

struct WindowSettings {
    std::string title = "Tarnholt";
    int width = 900;
    int height = 600;
    unsigned background = 0x1A1D27;  // window and web view before the page draws
    std::string data_dir;            // the web view's own files
    bool developer_tools = false;
    // Lets a WebDriver session (WebKitWebDriver) drive the page; for tests of
    // development builds only.
    bool automation = false;
    // Where the Windows window fetches Microsoft's WebView2 bootstrapper when
    // the runtime is missing or too old.
    std::string runtime_installer_url;
    // A script run in the page before its own scripts.
    std::string page_setup_script;
    // Run once on a thread of its own after the window and web view exist.
    std::function<void()> on_startup;
    // Run once after the window has closed, before Run returns.
    std::function<void()> on_shutdown;
};

enum class MessageKind { kInfo, kWarning, kError };

class WindowShell {
public:
    virtual ~WindowShell() = default;

    // The body for this system.
    static std::unique_ptr<WindowShell> Create();
    // Whether a launcher window is open on this desktop, for the one-instance
    // rule: a second start hands over only to a launcher that shows one.
    static bool LauncherWindowOpen();

    // Opens the window and runs until it closes. Fails when the window or
    // the web view cannot be made.
    virtual Status Run(const WindowSettings& settings, const bridge::BridgeTable& bridge) = 0;

    // Safe from any thread; each returns without waiting for the window.
    // Sends a named event to the page; `values` is the JSON array of its
    // data values, which the page's callbacks receive as arguments.
    virtual void Emit(const std::string& event, const nlohmann::json& values) = 0;
    // Ends the run as if the window had been closed.
    virtual void Quit() = 0;
    // Restores, shows and focuses the window.
    virtual void ToForeground() = 0;
    virtual void ShowMessage(MessageKind kind, const std::string& title,
                             const std::string& text) = 0;
    virtual void Minimise() = 0;
    // Only http, https and mailto addresses reach the system.
    virtual void OpenExternal(const std::string& url) = 0;
};

// Whether an address may be handed to the system's browser or mail program.
bool IsExternalAddress(const std::string& url);

}  // namespace tarnholt::shell
