/*
 * Hosts a WebView2 view in a window and serves the app's page to it from built-in assets. Creation
 * is a chain of callbacks: Start asks for the environment, OnEnvironment keeps it and asks for the
 * controller, and OnController sets up the view, navigates and reports ready. Until that chain has
 * finished, Post, Resize and Focus do nothing. Failures along it go through Fail to the owner's
 * callback. Afterwards the handlers made in Connect carry requests, messages and navigation back
 * to the host.
 */
#include "shell/win32/webview_host.h"

#include <objbase.h>
#include <shlwapi.h>

#include <fmt/format.h>

#include "logger/logger.h"
#include "logger/shell_level_logger.h"
#include "platform/utf16_win.h"
#include "shell/assets.h"
#include "shell/win32/context_menu.h"
#include "shell/window_shell.h"

namespace tarnholt::shell::win32 {
namespace {

using platform::Utf16;
using platform::Utf8;

// A string the runtime allocated, freed with the COM allocator.
class CoString {
public:
    // CoTaskMemFree accepts null, so a string that was never filled needs no check.
    ~CoString() { ::CoTaskMemFree(text_); }
    // Nothing already held is freed here, so each object should receive only one string.
    LPWSTR* Put() { return &text_; }
    std::string Utf8() const { return text_ ? platform::Utf8(text_) : ""; }

private:
    LPWSTR text_ = nullptr;
};

// The cast to unsigned keeps failure codes, which are negative, from printing with a minus sign:
// E_ACCESSDENIED comes out as 0x80070005.
std::string HresultText(HRESULT hr) {
    return fmt::format("0x{:08x}", static_cast<unsigned long>(hr));
}

// Searching backwards from position 0 can match only at the start, which makes this a prefix test.
// An app address that appears later in the URL, for instance in a query, does not count.
bool IsAppAddress(const std::string& url) {
    return url.rfind(Utf8(kAppOrigin), 0) == 0;
}

// What environment creation answers while another browser process still has
// the data folder: ERROR_INVALID_STATE is the runtime's own word for a folder
// in use by a browser it cannot share; a sharing violation or access denied
// comes from the folder's files the old browser still holds open.
bool FolderBusy(HRESULT hr) {
    return hr == HRESULT_FROM_WIN32(ERROR_INVALID_STATE) ||
           hr == HRESULT_FROM_WIN32(ERROR_SHARING_VIOLATION) || hr == E_ACCESSDENIED;
}

}  // namespace

// Only stores its arguments; no browser object exists until Start is called.
WebViewHost::WebViewHost(HWND window, WebViewOptions options, WebViewEvents events)
    : window_(window), options_(std::move(options)), events_(std::move(events)) {}

WebViewHost::~WebViewHost() {
    // The controller is null when creation failed or has not finished.
    if (controller_) controller_->Close();
}

void WebViewHost::Start(wv2::CreateEnvironmentInternal create_environment) {
    auto handler = MakeHandler<wv2::IEnvironmentCompletedHandler>(
        [this](HRESULT result, wv2::ICoreWebView2Environment* environment) {
            return OnEnvironment(result, environment);
        });
    // Failure can arrive in two ways: at once as this return value, or later as the result passed
    // to OnEnvironment. Both are tested for a busy folder.
    const HRESULT hr =
        create_environment(true, 0, options_.data_dir.c_str(), nullptr, handler.Get());
    if (FAILED(hr))
        Fail(Error(fmt::format("the WebView2 environment could not be created ({})",
                               HresultText(hr))),
             FolderBusy(hr));
}

HRESULT WebViewHost::OnEnvironment(HRESULT result, wv2::ICoreWebView2Environment* environment) {
    // A success code with no environment is still a failure, but not one that counts as a busy
    // folder.
    if (FAILED(result) || !environment) {
        Fail(Error(fmt::format("the WebView2 environment could not be created ({})",
                               HresultText(result))),
             FAILED(result) && FolderBusy(result));
        return S_OK;
    }
    // The pointer is only lent for the length of the callback, and the ComPtr takes over a
    // reference without adding one. Without this AddRef the environment would be released once too
    // often.
    environment->AddRef();
    environment_ = ComPtr<wv2::ICoreWebView2Environment>(environment);
    auto handler = MakeHandler<wv2::IControllerCompletedHandler>(
        [this](HRESULT r, wv2::ICoreWebView2Controller* controller) {
            return OnController(r, controller);
        });
    if (HRESULT hr = environment_->CreateCoreWebView2Controller(window_, handler.Get()); FAILED(hr))
        Fail(Error(fmt::format("the WebView2 view could not be created ({})", HresultText(hr))));
    // Failures have already been reported through Fail, so the runtime gets S_OK either way.
    return S_OK;
}

HRESULT WebViewHost::OnController(HRESULT result, wv2::ICoreWebView2Controller* controller) {
    if (FAILED(result) || !controller) {
        Fail(
            Error(fmt::format("the WebView2 view could not be created ({})", HresultText(result))));
        return S_OK;
    }
    // Borrowed like the environment above, so it needs a reference of its own before the ComPtr
    // takes it.
    controller->AddRef();
    controller_ = ComPtr<wv2::ICoreWebView2Controller>(controller);
    if (FAILED(controller_->get_CoreWebView2(view_.Put())) || !view_) {
        Fail(Error("the WebView2 view has no page"));
        return S_OK;
    }
    // Configure and Connect must come before Navigate: the setup script applies only to documents
    // created after it is added, and the first page request already needs the resource filter and
    // its handler. The ready callback comes last, when Post has a view to send to.
    Configure();
    Connect();
    Resize();
    controller_->put_IsVisible(TRUE);
    view_->Navigate(kIndexAddress);
    Focus();
    if (events_.ready) events_.ready();
    return S_OK;
}

void WebViewHost::Configure() {
    if (auto background = controller_.As<wv2::ICoreWebView2Controller2>()) {
        // The colour is packed as 0xRRGGBB and the structure wants alpha first: 0x1E2A38 becomes
        // {255, 0x1E, 0x2A, 0x38}, fully opaque.
        const unsigned c = options_.background;
        background->put_DefaultBackgroundColor({255, BYTE(c >> 16), BYTE(c >> 8), BYTE(c)});
    }
    ComPtr<wv2::ICoreWebView2Settings> settings;
    if (SUCCEEDED(view_->get_Settings(settings.Put())) && settings) {
        settings->put_IsStatusBarEnabled(FALSE);
        settings->put_AreDevToolsEnabled(options_.developer_tools ? TRUE : FALSE);
        // The page decides where the menu opens; the handler below narrows it.
        settings->put_AreDefaultContextMenusEnabled(TRUE);
        settings->put_IsZoomControlEnabled(FALSE);
        // Turns off browser shortcuts such as reload and find; editing keys like copy and paste
        // still work. Without this interface the shortcuts stay as they are.
        if (auto keys = settings.As<wv2::ICoreWebView2Settings3>())
            keys->put_AreBrowserAcceleratorKeysEnabled(FALSE);
    }
    if (!options_.page_setup_script.empty())
        view_->AddScriptToExecuteOnDocumentCreated(Utf16(options_.page_setup_script).c_str(),
                                                   nullptr);
    // WebResourceRequested is raised only for addresses that match a filter, so without this one
    // Serve would not be called.
    view_->AddWebResourceRequestedFilter((std::wstring(kAppOrigin) + L"*").c_str(),
                                         wv2::kWebResourceContextAll);
}

// Each registration overwrites the same token, so no handler can be removed on its own later; they
// stay for the life of the view.
void WebViewHost::Connect() {
    wv2::EventRegistrationToken token{};
    view_->add_WebResourceRequested(
        MakeHandler<wv2::IWebResourceRequestedHandler>(
            [this](wv2::ICoreWebView2*, wv2::ICoreWebView2WebResourceRequestedEventArgs* args) {
                // No deferral is taken, so the response has to be set before this handler returns.
                Serve(args);
                return S_OK;
            })
            .Get(),
        &token);
    view_->add_WebMessageReceived(
        MakeHandler<wv2::IWebMessageReceivedHandler>(
            [this](wv2::ICoreWebView2*, wv2::ICoreWebView2WebMessageReceivedEventArgs* args) {
                // The bridge is for the app's own page: a document from anywhere
                // else that ends up in the view gets no part of it.
                CoString source;
                // A source that cannot be read is treated like a foreign one, and the message is
                // dropped.
                if (FAILED(args->get_Source(source.Put())) || !IsAppAddress(source.Utf8())) {
                    TLOG("page message refused from {}", source.Utf8());
                    return S_OK;
                }
                // The page always posts strings; anything else is refused.
                CoString text;
                if (SUCCEEDED(args->TryGetWebMessageAsString(text.Put())) && events_.page_message)
                    events_.page_message(text.Utf8());
                return S_OK;
            })
            .Get(),
        &token);
    view_->add_NavigationStarting(
        MakeHandler<wv2::INavigationStartingHandler>(
            [this](wv2::ICoreWebView2*, wv2::ICoreWebView2NavigationStartingEventArgs* args) {
                CoString uri;
                args->get_Uri(uri.Put());
                const std::string url = uri.Utf8();
                if (IsAppAddress(url)) return S_OK;
                // Leaving the app's origin is cancelled in every case. Addresses that
                // IsExternalAddress accepts are then passed to the owner; others go nowhere.
                args->put_Cancel(TRUE);
                if (IsExternalAddress(url) && events_.open_external) events_.open_external(url);
                return S_OK;
            })
            .Get(),
        &token);
    view_->add_NewWindowRequested(
        MakeHandler<wv2::INewWindowRequestedHandler>(
            [this](wv2::ICoreWebView2*, wv2::ICoreWebView2NewWindowRequestedEventArgs* args) {
                CoString uri;
                args->get_Uri(uri.Put());
                // Marking the request handled stops WebView2 from opening a popup window of its
                // own, whether or not the address is passed on.
                args->put_Handled(TRUE);
                if (IsExternalAddress(uri.Utf8()) && events_.open_external)
                    events_.open_external(uri.Utf8());
                return S_OK;
            })
            .Get(),
        &token);
    view_->add_ProcessFailed(
        MakeHandler<wv2::IProcessFailedHandler>(
            [this](wv2::ICoreWebView2*, wv2::ICoreWebView2ProcessFailedEventArgs* args) {
                // If the kind cannot be read it stays -1, which leads to the reload below and not
                // to making a new view.
                int32_t kind = -1;
                if (args) args->get_ProcessFailedKind(&kind);
                // When the browser process is gone, the controller and view are dead with it and
                // cannot navigate. The owner has to build a new view, so this case returns before
                // the reload.
                if (kind == wv2::kProcessFailedKindBrowserProcessExited) {
                    logger::ShellLevelLogger().Error(
                        "web view browser process exited; making the view again");
                    if (events_.browser_exited) events_.browser_exited();
                    return S_OK;
                }
                logger::ShellLevelLogger().Error(fmt::format(
                    "web view process failed (kind {}); reloading the interface", kind));
                // Loading the index page again starts the interface afresh; whatever state the old
                // page held in memory is lost.
                if (view_) view_->Navigate(kIndexAddress);
                return S_OK;
            })
            .Get(),
        &token);
    // On a runtime without this interface the default context menus stay as Configure enabled
    // them, not narrowed.
    if (auto menus = view_.As<wv2::ICoreWebView2_11>()) {
        menus->add_ContextMenuRequested(
            MakeHandler<wv2::IContextMenuRequestedHandler>(
                [this](wv2::ICoreWebView2*, wv2::ICoreWebView2ContextMenuRequestedEventArgs* args) {
                    NarrowContextMenu(args, environment_.As<wv2::ICoreWebView2Environment9>(),
                                      view_, options_.developer_tools);
                    return S_OK;
                })
                .Get(),
            &token);
    }
}

void WebViewHost::Serve(wv2::ICoreWebView2WebResourceRequestedEventArgs* args) {
    // Every request for the app's origin is answered here, if only with an
    // error: one left without a response goes to the network, and there
    // app.localhost is port 80 of this machine, where any program could
    // answer with a page of its own that the bridge would take for ours.
    const Asset* asset = nullptr;
    ComPtr<wv2::ICoreWebView2WebResourceRequest> request;
    if (SUCCEEDED(args->get_Request(request.Put())) && request) {
        CoString uri;
        request->get_Uri(uri.Put());
        const std::string url = uri.Utf8();
        // Stepping back one character keeps the last character of the origin as the first of the
        // path given to FindAsset. A request or address that cannot be read leaves the asset null
        // and gets the 404.
        if (IsAppAddress(url)) asset = FindAsset(url.substr(Utf8(kAppOrigin).size() - 1));
    }
    if (asset) {
        const std::wstring headers =
            L"Content-Type: " + Utf16(std::string(asset->mime)) + L"\r\nCache-Control: no-store";
        // If the full answer cannot be built, an empty 500 is tried, since it needs no body and
        // may still succeed. Only when that fails too does the request go unanswered and reach the
        // log line below.
        if (Respond(args, 200, L"OK", headers, asset->bytes)) return;
        if (Respond(args, 500, L"Internal Server Error", L"Cache-Control: no-store", {})) return;
    } else if (Respond(args, 404, L"Not Found", L"Cache-Control: no-store", {})) {
        return;
    }
    logger::ShellLevelLogger().Error("the web view's request could not be answered");
}

// Returns true only once the response is attached to the request; on false the caller may try
// again with another answer.
bool WebViewHost::Respond(wv2::ICoreWebView2WebResourceRequestedEventArgs* args, int status,
                          const wchar_t* reason, const std::wstring& headers,
                          std::string_view body) {
    // The stream holds its own copy of the bytes, so the body need not outlive this call.
    ComPtr<IStream> stream(::SHCreateMemStream(reinterpret_cast<const BYTE*>(body.data()),
                                               static_cast<UINT>(body.size())));
    // A null stream is an error only when there was something to send; the 404 and 500 answers
    // have no body and may go on without one.
    if (!stream && !body.empty()) return false;
    ComPtr<wv2::ICoreWebView2WebResourceResponse> response;
    return SUCCEEDED(environment_->CreateWebResourceResponse(stream.Get(), status, reason,
                                                             headers.c_str(), response.Put())) &&
           response && SUCCEEDED(args->put_Response(response.Get()));
}

void WebViewHost::Post(const std::string& json) {
    // The text must be valid JSON, which the page receives already parsed. Messages sent before
    // the view exists are dropped, not queued.
    if (view_) view_->PostWebMessageAsJson(Utf16(json).c_str());
}

void WebViewHost::Resize() {
    // Size changes before the controller exists can be skipped, because OnController calls Resize
    // itself and reads the window's size at that moment.
    if (!controller_) return;
    RECT bounds{};
    ::GetClientRect(window_, &bounds);
    // A client rectangle starts at 0,0, so the view fills the whole client area.
    controller_->put_Bounds(bounds);
}

void WebViewHost::Focus() {
    // Moves keyboard focus from the window into the page.
    if (controller_) controller_->MoveFocus(wv2::kMoveFocusReasonProgrammatic);
}

void WebViewHost::Fail(const Error& error, bool folder_busy) {
    // A busy folder is waited for; the window says when it gives up.
    if (!folder_busy) logger::ShellLevelLogger().Error(error.Message());
    // The owner is told in both cases, and the flag lets it tell a folder worth waiting for from a
    // lasting failure. The host does not retry by itself.
    if (events_.failed) events_.failed(error, folder_busy);
}

}  // namespace tarnholt::shell::win32
