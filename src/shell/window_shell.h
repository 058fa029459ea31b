// The desktop window that shows the interface: a frameless fixed-size window
// with a web view, the built interface served from memory, the bridge bound
// to the page, and the few window operations page and core ask for. One
// portable interface; the body lives in gtk/ (Linux) or win32/ (Windows).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/bridge_table.h"
#include "base/error.h"
#include "shell/shell.h"

namespace tarnholt::shell {

struct WindowSettings {
    std::string title = "Tarnholt";
    int width = 900;
    int height = 600;
    unsigned background = 0x1A1D27;  // window and web view before the page draws
    std::string dataDir;             // the web view's own files
    bool developerTools = false;
    // Lets a WebDriver session (WebKitWebDriver) drive the page; for tests of
    // development builds only.
    bool automation = false;
    // A script run in the page before its own scripts.
    std::string pageSetupScript;
    // Run once on a thread of its own after the window and web view exist.
    std::function<void()> onStartup;
    // Run once after the window has closed, before Run returns.
    std::function<void()> onShutdown;
};

enum class MessageKind { Info, Warning, Error };

class WindowShell : public Shell {
public:
    // The body for this system.
    static std::unique_ptr<WindowShell> Create();

    // Opens the window and runs until it closes. Fails when the window or
    // the web view cannot be made.
    virtual Status Run(const WindowSettings& settings, const app::BridgeTable& bridge) = 0;

    // Safe from any thread; each returns without waiting for the window.
    virtual void ShowMessage(MessageKind kind, const std::string& title, const std::string& text) = 0;
    virtual void Minimise() = 0;
    // Only http, https and mailto addresses reach the system.
    virtual void OpenExternal(const std::string& url) = 0;
};

// Whether an address may be handed to the system's browser or mail program.
bool IsExternalAddress(const std::string& url);

}  // namespace tarnholt::shell
