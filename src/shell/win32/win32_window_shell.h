// The Windows window: a frameless, fixed-size, per-monitor-DPI-aware Win32
// window hosting WebView2. COM lives on the window's thread; bridge calls run
// on threads of their own and everything they send back is queued to it.
#pragma once

#include <windows.h>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "shell/win32/webview_host.h"
#include "shell/window_shell.h"

namespace tarnholt::shell::win32 {

// The window class a second start looks for.
inline constexpr const wchar_t* kWindowClass = L"TarnholtLauncherWindow";

class Win32WindowShell final : public WindowShell {
public:
    Win32WindowShell() = default;
    ~Win32WindowShell() override;

    Status Run(const WindowSettings& settings, const bridge::BridgeTable& bridge) override;

    void Emit(const std::string& event, const nlohmann::json& values) override;
    void Quit() override;
    void ToForeground() override;
    void ShowMessage(MessageKind kind, const std::string& title, const std::string& text) override;
    void Minimise() override;
    void OpenExternal(const std::string& url) override;

private:
    Status OpenWindow(const WindowSettings& settings);
    // Sizes the window for `dpi` and centres it on its monitor.
    void PlaceFor(UINT dpi);
    void StartWebView(const WindowSettings& settings, wv2::CreateEnvironmentInternal entry);
    // A new view in place of the old one, from the runtime's entry point.
    void OpenView();
    void OnViewFailed(const Error& error, bool folder_busy);
    void OnBrowserExited();
    // Tells the player why there is no window and ends the run as a start
    // error does. On the window's thread, outside the runtime's callbacks.
    void GiveUp(const Error& error, const std::string& why);
    void OnPageMessage(const std::string& text);
    void RunQueued();
    // Runs `task` on the window's thread; dropped once the window is gone.
    void Post(std::function<void()> task);

    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM w, LPARAM l);
    LRESULT Handle(HWND window, UINT message, WPARAM w, LPARAM l);

    const bridge::BridgeTable* bridge_ = nullptr;
    HWND window_ = nullptr;
    HBRUSH background_ = nullptr;
    int logical_width_ = 0, logical_height_ = 0;
    std::unique_ptr<WebViewHost> view_;
    wv2::CreateEnvironmentInternal entry_ = nullptr;
    WebViewOptions view_options_;
    // Since when environment creation has found the data folder in use.
    std::optional<std::chrono::steady_clock::time_point> folder_busy_since_;
    std::deque<std::chrono::steady_clock::time_point> browser_exits_;  // within the last minute
    std::optional<Error> view_failure_;
    std::thread startup_;

    std::mutex queue_mu_;
    std::deque<std::function<void()>> queue_;
    bool closed_ = false;
};

}  // namespace tarnholt::shell::win32
