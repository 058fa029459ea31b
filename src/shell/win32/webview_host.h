// The WebView2 view inside the window: created on the window's thread from
// the runtime's entry point, it serves the built interface from memory on
// http://app.localhost/, runs the page's set-up script first, carries page
// messages both ways and keeps the page inside the app.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "shell/win32/com_handler.h"
#include "shell/win32/webview2.h"

namespace tarnholt::shell::win32 {

inline constexpr const wchar_t* kAppOrigin = L"http://app.localhost/";
inline constexpr const wchar_t* kIndexAddress = L"http://app.localhost/index.html";

struct WebViewOptions {
    std::wstring data_dir;
    std::string page_setup_script;
    unsigned background = 0x1A1D27;
    bool developer_tools = false;
};

struct WebViewEvents {
    std::function<void(const std::string& text)> page_message;
    std::function<void(const std::string& url)> open_external;  // a link that leaves the app
    std::function<void()> ready;
    // The view could not be made. `folderBusy` when the runtime refused the
    // data folder as in use, as it does for a moment after a self-update
    // while the old launcher's browser is still shutting down.
    std::function<void(const Error&, bool folder_busy)> failed;
    // The browser process has ended, and with it the view, which cannot come
    // back on its own.
    std::function<void()> browser_exited;
};

class WebViewHost {
public:
    WebViewHost(HWND window, WebViewOptions options, WebViewEvents events);
    ~WebViewHost();
    WebViewHost(const WebViewHost&) = delete;
    WebViewHost& operator=(const WebViewHost&) = delete;

    // Starts creating the view; the outcome arrives as `ready` or `failed`
    // (at once when the runtime refuses straight away, otherwise while the
    // window's messages are pumped).
    void Start(wv2::CreateEnvironmentInternal create_environment);
    // All on the window's thread.
    void Post(const std::string& json);
    void Resize();
    void Focus();

private:
    HRESULT OnEnvironment(HRESULT result, wv2::ICoreWebView2Environment* environment);
    HRESULT OnController(HRESULT result, wv2::ICoreWebView2Controller* controller);
    void Configure();
    void Connect();
    void Serve(wv2::ICoreWebView2WebResourceRequestedEventArgs* args);
    // Whether the runtime took a response made of these parts.
    bool Respond(wv2::ICoreWebView2WebResourceRequestedEventArgs* args, int status,
                 const wchar_t* reason, const std::wstring& headers, std::string_view body);
    void Fail(const Error& error, bool folder_busy = false);

    HWND window_;
    WebViewOptions options_;
    WebViewEvents events_;
    ComPtr<wv2::ICoreWebView2Environment> environment_;
    ComPtr<wv2::ICoreWebView2Controller> controller_;
    ComPtr<wv2::ICoreWebView2> view_;
};

}  // namespace tarnholt::shell::win32
