// The fake WebView2 runtime driven by a small client of its own declarations
// (client_interfaces.h), the installer, and the page text the fake reads.
#include <windows.h>

#include <shlwapi.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <thread>

#include "client_interfaces.h"
#include "fake_webview2/install.h"
#include "page_text.h"

namespace {

using namespace fake_webview2::client;

using CreateEnvironment = HRESULT(STDMETHODCALLTYPE*)(bool, int, PCWSTR, IUnknown*, IUnknown*);

// Builds the path from the running test's own executable, not the working directory, so the DLL
// and the installer are found wherever the tests are started from.
std::filesystem::path BesideTests(const wchar_t* name) {
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    return std::filesystem::path(self).parent_path() / name;
}

// Gives the folder the registry value names, or an empty string when the value is missing, isn't a
// string or doesn't fit. The tests rely on the empty result to tell that nothing is installed.
std::wstring InstalledRuntimeFolder() {
    wchar_t value[MAX_PATH] = {};
    // RegGetValueW takes this size in bytes, not characters, and overwrites it with the size it
    // read. The type flag below makes it reject other value types and end the string with a null.
    DWORD size = sizeof value;
    if (RegGetValueW(HKEY_CURRENT_USER, fake_webview2::kClientStateKey,
                     fake_webview2::kRuntimeValue, RRF_RT_REG_SZ, nullptr, value,
                     &size) != ERROR_SUCCESS)
        return L"";
    return value;
}

// ---- the page the client serves --------------------------------------------------------

struct Asset {
    // Sent as the Content-Type header and compared with the content_type the runtime records.
    const wchar_t* mime;
    std::string body;
};
// Keys are paths without a query, which is how Serve looks them up. The first runtime test holds
// the size and MD5 of these bodies, so changing even one byte here means changing them there:
// app.js, for example, is 21 bytes with its newline. The page also refers to /icon.png, which is
// left out so that one request ends in a 404, and to another host, a data URI and a fragment,
// which must cause no request at all.
const std::map<std::wstring, Asset> kSite = {
    {L"/index.html", {L"text/html", R"(<!doctype html><html><head>
<link rel="icon" href="data:image/png;base64,AAAA">
<link rel="stylesheet" href="/assets/app.css">
<script type="module" src="assets/app.js"></script>
<script src="https://cdn.example.org/lib.js"></script>
</head><body><a href="#top">top</a><img src='./icon.png?v=1#x'></body></html>
)"}},
    {L"/assets/app.css",
     {L"text/css", R"css(@font-face{font-family:a;src:url(fonts/a.woff2?h=1) format("woff2")}
body{background:url("data:image/svg+xml,<svg/>")}
)css"}},
    {L"/assets/app.js", {L"text/javascript", "console.log(\"page\");\n"}},
    {L"/assets/fonts/a.woff2", {L"font/woff2", "wOF2-font-bytes"}},
};
// Carries a finished reply from a worker thread to the UI thread. Messages from WM_APP up are for
// an application's own use, so this can't clash with a system message.
constexpr UINT kReplyMessage = WM_APP + 1;

// A client that does what the shell should: serves the page, answers calls from
// worker threads marshalled back to the UI thread, keeps links and menus in hand.
class PageClient {
public:
    // With a set_up function the client hands the controller and web view to it and does none of
    // its usual configuration. Without one it acts as the full, correct client.
    explicit PageClient(std::function<void(IController*, IWebView11*)> set_up = {})
        : set_up_(std::move(set_up)) {
        // A window class may be registered only once per process while several tests build a
        // client, so a static initialiser does it on first use. The returned name points to a
        // string literal and outlives wc.
        static const wchar_t* k_class = [] {
            WNDCLASSEXW wc{sizeof wc};
            wc.lpfnWndProc = Proc;
            wc.hInstance = GetModuleHandleW(nullptr);
            wc.lpszClassName = L"FakeWebView2TestClient";
            RegisterClassExW(&wc);
            return wc.lpszClassName;
        }();
        // A message-only window: the fake needs a window to close, not a display.
        window_ = CreateWindowExW(0, k_class, L"client", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                  GetModuleHandleW(nullptr), this);
        SetTimer(window_, 1, 60000, nullptr);  // whatever happens, the test ends
    }

    // Starts the runtime and runs the UI thread until the window closes.
    HRESULT Run(CreateEnvironment create, const std::wstring& user_data) {
        // A handler starts with one reference, owned here and released once create returns. A
        // runtime that calls back later has to hold a reference of its own, as COM requires.
        auto* done = new Handler<HRESULT, IEnvironment*>(
            kEnvironmentCompleted, [this](HRESULT hr, IEnvironment* env) {
                EXPECT_EQ(hr, S_OK);
                env_ = env;
                // The callback's pointer is only lent for the call. The extra reference keeps the
                // environment alive for Serve, which needs it for every response.
                env_->AddRef();
                auto* created = new Handler<HRESULT, IController*>(
                    kControllerCompleted, [this](HRESULT hr, IController* c) {
                        EXPECT_EQ(hr, S_OK);
                        OnController(c);
                        return S_OK;
                    });
                EXPECT_EQ(env_->CreateCoreWebView2Controller(window_, created), S_OK);
                created->Release();
                return S_OK;
            });
        HRESULT hr = create(true, 0, user_data.c_str(), nullptr, done);
        done->Release();
        // When create fails no window close will follow, so pumping messages would only wait for
        // the timer. GetMessageW returns 0 for WM_QUIT and -1 on an error, and both end the loop.
        if (SUCCEEDED(hr)) {
            MSG msg;
            while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
        }
        // Destroying a std::thread that is still joinable ends the process, so each worker is
        // joined before the client can go out of scope.
        for (auto& t : workers_) t.join();
        return hr;
    }

    // Filled by Answer, one entry per message in order of arrival, and read by the test after Run
    // has returned.
    std::vector<std::wstring> json_forms;  // what get_WebMessageAsJson gave

private:
    // Wraps f in a handler that answers for iid and registers it through the given add_ method.
    // The IID has to match the event, because the runtime asks the handler for it and records
    // whether it answered.
    template <class Args>
    void Listen(HRESULT (STDMETHODCALLTYPE IWebView::*add)(IUnknown*, Token*), const GUID& iid,
                std::function<HRESULT(IWebView*, Args*)> f) {
        auto* h = new EventHandler<Args>(iid, std::move(f));
        Token token{};
        EXPECT_EQ((webview_->*add)(h, &token), S_OK);
        // Drops the local reference; from here the handler lives as long as the web view's own
        // reference to it.
        h->Release();
    }

    // Runs on the UI thread once the controller exists. The order matters: settings, filter,
    // handlers and document script are all in place before the final Navigate, so the first page
    // load already meets them.
    void OnController(IController* c) {
        // Kept with its own reference because WM_DESTROY has to close it long after this callback
        // has ended.
        controller_ = c;
        c->AddRef();
        IWebView* base = nullptr;
        EXPECT_EQ(c->get_CoreWebView2(&base), S_OK);
        // The newer interface brings its own reference, which webview_ keeps, so the base pointer
        // can be released straight away.
        EXPECT_EQ(base->QueryInterface(kWebView11, reinterpret_cast<void**>(&webview_)), S_OK);
        base->Release();
        // Nothing below runs for a custom client: no handlers, no filter and no Navigate unless
        // set_up_ makes the call itself.
        if (set_up_) return set_up_(c, webview_);

        IController2* c2 = nullptr;
        EXPECT_EQ(c->QueryInterface(kController2, reinterpret_cast<void**>(&c2)), S_OK);
        // The fields are alpha, red, green, blue. The test reads the same four numbers back from
        // the record, as it does the bounds and the focus move below.
        EXPECT_EQ(c2->put_DefaultBackgroundColor(Color{255, 0x1b, 0x1e, 0x24}), S_OK);
        c2->Release();
        EXPECT_EQ(c->put_Bounds(RECT{0, 0, 900, 600}), S_OK);
        EXPECT_EQ(c->put_IsVisible(TRUE), S_OK);
        EXPECT_EQ(c->MoveFocus(0), S_OK);

        ISettings* settings = nullptr;
        ISettings3* settings3 = nullptr;
        EXPECT_EQ(webview_->get_Settings(&settings), S_OK);
        EXPECT_EQ(settings->QueryInterface(kSettings3, reinterpret_cast<void**>(&settings3)), S_OK);
        settings->put_IsStatusBarEnabled(FALSE);
        settings->put_AreDevToolsEnabled(FALSE);
        settings->put_AreDefaultContextMenusEnabled(FALSE);
        settings->put_IsZoomControlEnabled(FALSE);
        settings3->put_AreBrowserAcceleratorKeysEnabled(FALSE);
        settings3->Release();
        settings->Release();

        // WebResourceRequested is raised only for addresses that match a registered filter, so
        // without this line Serve would never be called. The context 0 is recorded as "all".
        EXPECT_EQ(webview_->AddWebResourceRequestedFilter(L"http://app.localhost/*", 0), S_OK);
        Listen<IResourceArgs>(&IWebView::add_WebResourceRequested, kWebResourceRequested,
                              [this](IWebView*, IResourceArgs* args) { return Serve(args); });
        Listen<IMessageArgs>(
            &IWebView::add_WebMessageReceived, kWebMessageReceived,
            [this](IWebView* sender, IMessageArgs* args) { return Answer(sender, args); });
        Listen<INavigationArgs>(
            &IWebView::add_NavigationStarting, kNavigationStarting,
            [](IWebView*, INavigationArgs* args) {
                LPWSTR uri = nullptr;
                args->get_Uri(&uri);
                return args->put_Cancel(!Take(uri).starts_with(L"http://app.localhost/"));
            });
        // Marks the request as handled without supplying a window, so a link that asks for a new
        // one opens nothing.
        Listen<INewWindowArgs>(
            &IWebView::add_NewWindowRequested, kNewWindowRequested,
            [](IWebView*, INewWindowArgs* args) { return args->put_Handled(TRUE); });
        auto* menu =
            new EventHandler<IMenuArgs>(kContextMenuRequested, [](IWebView*, IMenuArgs* args) {
                ITarget* target = nullptr;
                BOOL editable = FALSE, selection = FALSE;
                args->get_ContextMenuTarget(&target);
                target->get_IsEditable(&editable);
                target->get_HasSelection(&selection);
                target->Release();
                // Suppresses the menu only where it has no use. On plain page content both flags
                // are FALSE and the result is TRUE; in a text field editable is TRUE, so the
                // result is FALSE and the menu with cut, copy and paste remains.
                return args->put_Handled(!editable && !selection);
            });
        Token token{};
        EXPECT_EQ(webview_->add_ContextMenuRequested(menu, &token), S_OK);
        menu->Release();
        // Such a script runs only in documents created after it is added, so it has to come before
        // Navigate to reach the first page.
        EXPECT_EQ(
            webview_->AddScriptToExecuteOnDocumentCreated(L"window.__shell = 'webview2';", nullptr),
            S_OK);
        EXPECT_EQ(webview_->Navigate(L"http://app.localhost/index.html"), S_OK);
    }

    // Answers a request from kSite before returning, so no deferral is needed. A path that isn't
    // there gets a 404 with a plain text body instead of an error, and the page load goes on.
    HRESULT Serve(IResourceArgs* args) {
        IRequest* request = nullptr;
        LPWSTR uri = nullptr;
        args->get_Request(&request);
        request->get_Uri(&uri);
        request->Release();
        std::wstring path = Take(uri).substr(std::wstring_view(L"http://app.localhost").size());
        // The query takes no part in the lookup, so /assets/fonts/a.woff2?h=1 finds
        // /assets/fonts/a.woff2. Without a query find returns npos and substr keeps the whole
        // path.
        auto found = kSite.find(path.substr(0, path.find(L'?')));
        std::string body = found != kSite.end() ? found->second.body : "not found";
        // The stream takes its initial contents from the buffer and keeps its own memory, so body
        // may go out of scope while the response is still being read.
        IStream* stream = SHCreateMemStream(reinterpret_cast<const BYTE*>(body.data()),
                                            static_cast<UINT>(body.size()));
        std::wstring headers = std::wstring(L"Content-Type: ") +
                               (found != kSite.end() ? found->second.mime : L"text/plain") +
                               L"\nCache-Control: no-store";
        IUnknown* response = nullptr;
        EXPECT_EQ(env_->CreateWebResourceResponse(stream, found != kSite.end() ? 200 : 404,
                                                  found != kSite.end() ? L"OK" : L"Not Found",
                                                  headers.c_str(), &response),
                  S_OK);
        HRESULT hr = args->put_Response(response);
        response->Release();
        stream->Release();
        return hr;
    }

    // Reads a message in both forms, as the string the page sent and as that string encoded in
    // JSON. The string is itself a JSON call with an id and a method; parsing throws if it is
    // malformed or lacks one of them.
    HRESULT Answer(IWebView* sender, IMessageArgs* args) {
        LPWSTR text = nullptr, json = nullptr;
        EXPECT_EQ(args->TryGetWebMessageAsString(&text), S_OK);
        EXPECT_EQ(args->get_WebMessageAsJson(&json), S_OK);
        json_forms.push_back(Take(json));
        auto call = nlohmann::json::parse(Narrow(Take(text)));
        int id = call["id"];
        std::string method = call["method"];
        std::wstring reply = L"{\"id\":" + std::to_wstring(id) + L",\"ok\":true,\"result\":null}";
        // These calls stand for slow work and are answered from a worker, while shell:minimise is
        // answered at once through a script. Other methods get no reply, which the test expects to
        // see as null.
        if (method == "AppLoad" || method == "AppGetSettings") {
            // The lambda copies the handle and the reply and doesn't capture this, so the worker
            // never touches the client's members or the web view, which belong to the UI thread.
            HWND window = window_;
            workers_.emplace_back([window, reply] {
                Sleep(30);
                // Ownership of the string travels with the message: the worker allocates it and
                // Proc deletes it.
                PostMessageW(window, kReplyMessage, 0,
                             reinterpret_cast<LPARAM>(new std::wstring(reply)));
            });
        } else if (method == "shell:minimise") {
            EXPECT_EQ(sender->ExecuteScript((L"window.__reply(" + reply + L")").c_str(), nullptr),
                      S_OK);
        }
        return S_OK;
    }

    // The client's pointer arrives with WM_NCCREATE and is stored in the window, where later
    // messages find it. For a message that comes earlier self is null, and the default branch
    // doesn't use it.
    static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM w_param, LPARAM l_param) {
        if (message == WM_NCCREATE)
            SetWindowLongPtrW(hwnd, GWLP_USERDATA,
                              reinterpret_cast<LONG_PTR>(
                                  reinterpret_cast<CREATESTRUCTW*>(l_param)->lpCreateParams));
        auto* self = reinterpret_cast<PageClient*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        switch (message) {
            case kReplyMessage: {
                // Takes the string back from the worker, so it is freed even if posting fails. The
                // window was created on the UI thread, so this code runs there, as the web view
                // requires.
                std::unique_ptr<std::wstring> reply(reinterpret_cast<std::wstring*>(l_param));
                EXPECT_EQ(self->webview_->PostWebMessageAsJson(reply->c_str()), S_OK);
                return 0;
            }
            case WM_TIMER:
                // Reached only if the window is still open after 60 seconds. Destroying it leads
                // through WM_DESTROY to WM_QUIT, so the test fails with this message instead of
                // hanging.
                ADD_FAILURE() << "the runtime never closed the window";
                DestroyWindow(hwnd);
                return 0;
            case WM_DESTROY:
                // The controller is null if the window goes before one was made. This is the
                // client's only call to Close, and the record must show exactly one.
                if (self->controller_) self->controller_->Close();
                PostQuitMessage(0);
                return 0;
        }
        return DefWindowProcW(hwnd, message, w_param, l_param);
    }

    std::function<void(IController*, IWebView11*)> set_up_;
    HWND window_ = nullptr;
    IEnvironment* env_ = nullptr;
    IController* controller_ = nullptr;
    IWebView11* webview_ = nullptr;
    // Appended to by Answer on the UI thread and joined by Run after the message loop, so it needs
    // no lock.
    std::vector<std::thread> workers_;
};

// ---- the runtime, installed and loaded as a loader would ------------------------------------

class FakeRuntime : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (create) return;  // loaded once: a loaded DLL cannot be copied over
        // The runtime records the apartment it was entered in, and the test expects "sta", so COM
        // is set up this way before the first call.
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        ASSERT_EQ(fake_webview2::InstallFakeRuntime(BesideTests(fake_webview2::kRuntimeDllName)),
                  L"");
        // The path starts from the registry value rather than from the installer's own folder
        // function, so a wrong value makes the load fail here.
        std::wstring dll =
            InstalledRuntimeFolder() + L"\\EBWebView\\x64\\EmbeddedBrowserWebView.dll";
        HMODULE module = LoadLibraryW(dll.c_str());
        ASSERT_NE(module, nullptr);
        // GetProcAddress gives an untyped pointer. Nothing checks the signature, so
        // CreateEnvironment has to match the export's arguments and calling convention exactly.
        create = reinterpret_cast<CreateEnvironment>(reinterpret_cast<void*>(
            GetProcAddress(module, "CreateWebViewEnvironmentWithOptionsInternal")));
        ASSERT_NE(create, nullptr);
    }

    void SetUp() override {
        ASSERT_NE(create, nullptr);
        record_ = std::filesystem::temp_directory_path() / L"fake-webview2-record.json";
        // Without this a run that writes nothing would be judged by the record of an earlier test.
        std::filesystem::remove(record_);
        // The DLL runs inside this process, so it sees these variables. They are set anew before
        // each test, which also undoes the shorter timeout that one test chooses.
        SetEnvironmentVariableW(L"TARNHOLT_FAKE_WEBVIEW_RECORD", record_.c_str());
        SetEnvironmentVariableW(L"TARNHOLT_FAKE_WEBVIEW_CLOSE", L"1");
        SetEnvironmentVariableW(L"TARNHOLT_FAKE_WEBVIEW_TIMEOUT_MS", L"5000");
    }

    // Call this only after Run or create has returned. If the record is absent or incomplete,
    // parse throws and the test fails.
    nlohmann::json Record() {
        std::ifstream in(record_);
        return nlohmann::json::parse(in);
    }

    // Matches a part of an entry, so callers can give just the telling words of a longer message.
    // An empty list gives false, and an entry that isn't a string throws.
    static bool Mentions(const nlohmann::json& list, std::string_view text) {
        for (const auto& item : list)
            if (item.get<std::string>().find(text) != std::string::npos) return true;
        return false;
    }

    static inline CreateEnvironment create = nullptr;
    std::filesystem::path record_;
};

TEST_F(FakeRuntime, PlaysThePageToAWellBehavedClientAndRecordsIt) {
    PageClient client;
    std::wstring user_data =
        (std::filesystem::temp_directory_path() / L"fake-webview2-profile").wstring();
    ASSERT_EQ(client.Run(create, user_data), S_OK);
    auto r = Record();

    EXPECT_TRUE(r["finished"]);
    EXPECT_EQ(r["errors"], nlohmann::json::array());
    EXPECT_EQ(r["unexpected"], nlohmann::json::array());
    EXPECT_EQ(r["entry"]["user_data_folder"], Narrow(user_data));
    EXPECT_EQ(r["entry"]["apartment"], "sta");
    EXPECT_TRUE(std::filesystem::is_directory(user_data + L"\\EBWebView"));
    for (auto& [name, answers] : r["handler_iids"].items()) EXPECT_TRUE(answers) << name;
    // The seven are the two completion handlers, for environment and controller, and the five
    // events: resource, message, navigation, new window and context menu. Another handler in
    // PageClient raises this number.
    EXPECT_EQ(r["handler_iids"].size(), 7u);

    EXPECT_EQ(r["controller"]["bounds"],
              (nlohmann::json{{"left", 0}, {"top", 0}, {"right", 900}, {"bottom", 600}}));
    EXPECT_EQ(r["controller"]["background"],
              (nlohmann::json{{"a", 255}, {"r", 0x1b}, {"g", 0x1e}, {"b", 0x24}}));
    EXPECT_EQ(r["controller"]["visible"], true);
    EXPECT_EQ(r["controller"]["focus_moves"], nlohmann::json::array({0}));
    EXPECT_EQ(r["controller"]["closed"], true);
    EXPECT_EQ(r["settings"], (nlohmann::json{{"IsStatusBarEnabled", false},
                                             {"AreDevToolsEnabled", false},
                                             {"AreDefaultContextMenusEnabled", false},
                                             {"IsZoomControlEnabled", false},
                                             {"AreBrowserAcceleratorKeysEnabled", false}}));
    EXPECT_EQ(r["filters"],
              nlohmann::json::parse(R"([{"uri":"http://app.localhost/*","context":"all"}])"));
    EXPECT_EQ(r["document_scripts"], nlohmann::json::array({"window.__shell = 'webview2';"}));
    EXPECT_EQ(r["navigations"], nlohmann::json::array({"http://app.localhost/index.html"}));

    struct Expected {
        const char *path, *context;
        int status;
        const char *type, *md5;
        int size;
    };
    // The order is part of the check: first the document, then what its HTML refers to, and last
    // the font, which is known only once the stylesheet has been read. The fragment of the icon's
    // address is gone but its query remains. The 404 body "not found" accounts for the 9 bytes.
    const Expected resources[] = {
        {"/index.html", "document", 200, "text/html", "2e695ea146f2932eff65017e2a0cf1d9", 312},
        {"/assets/app.css", "stylesheet", 200, "text/css", "f2c300e5631d01208da57778c3ea5a23", 119},
        {"/assets/app.js", "script", 200, "text/javascript", "32fd09575ec2f907ce2337c3282f000b",
         21},
        {"/icon.png?v=1", "image", 404, "text/plain", "d8f4a1993546cc4b850cde3599e27aec", 9},
        {"/assets/fonts/a.woff2?h=1", "font", 200, "font/woff2", "1333d1aedbcf53338190b07e2c90bb98",
         15},
    };
    ASSERT_EQ(r["resources"].size(), std::size(resources));
    for (size_t i = 0; i < std::size(resources); ++i) {
        const auto& got = r["resources"][i];
        const auto& want = resources[i];
        EXPECT_EQ(got["path"], want.path);
        EXPECT_EQ(got["context"], want.context) << want.path;
        EXPECT_EQ(got["status"], want.status) << want.path;
        EXPECT_EQ(got["content_type"], want.type) << want.path;
        EXPECT_EQ(got["md5"], want.md5) << want.path;
        EXPECT_EQ(got["size"], want.size) << want.path;
    }
    EXPECT_EQ(r["resources"][4]["from"], "http://app.localhost/assets/app.css");

    // Indexed by message, so entry 0 belongs to id 1. Replies sent as JSON appear bare, while the
    // one made by script appears with its window.__reply call around it.
    const char* replies[] = {R"({"id":1,"ok":true,"result":null})",
                             R"({"id":2,"ok":true,"result":null})",
                             R"(window.__reply({"id":3,"ok":true,"result":null}))",
                             nullptr,
                             nullptr,
                             nullptr};
    ASSERT_EQ(r["messages"].size(), 6u);
    for (int i = 0; i < 6; ++i) {
        EXPECT_TRUE(r["messages"][i]["delivered"]);
        EXPECT_EQ(r["messages"][i]["id"], i + 1);
        EXPECT_EQ(r["messages"][i]["reply"],
                  replies[i] ? nlohmann::json(replies[i]) : nlohmann::json())
            << i;
    }
    EXPECT_EQ(r["messages"][3]["method"], "shell:open");
    ASSERT_EQ(client.json_forms.size(), 6u);
    // The page sent a string, so its JSON form is that text in quotes with the inner quotes
    // escaped, not an object.
    EXPECT_EQ(client.json_forms[0], LR"("{\"id\":1,\"method\":\"AppLoad\",\"args\":[]}")");
    // Keyed by id because the order of replies isn't fixed: ids 1 and 2 come from separate threads
    // after a delay, while id 3 is answered at once.
    std::map<int, std::string> via;
    for (const auto& reply : r["replies"]) via[reply["id"]] = reply["via"];
    EXPECT_EQ(via,
              (std::map<int, std::string>{
                  {1, "PostWebMessageAsJson"}, {2, "PostWebMessageAsJson"}, {3, "ExecuteScript"}}));

    // This client leaves the runtime's items as they are.
    EXPECT_EQ(r["context_menus"], nlohmann::json::parse(R"([
        {"editable":false,"has_selection":false,"raised":true,"handled":true,
         "items":["back","forward","reload","separator","saveAs","print","createQrCode","separator","inspectElement"]},
        {"editable":true,"has_selection":false,"raised":true,"handled":false,
         "items":["undo","redo","separator","cut","copy","paste","pasteAndMatchStyle","selectAll","separator",
                  "inspectElement"]}])"));
    EXPECT_EQ(r["navigation_starting"], nlohmann::json::parse(R"([
        {"uri":"http://app.localhost/index.html","raised":true,"cancel":false},
        {"uri":"https://example.org/outside","raised":true,"cancel":true},
        {"uri":"http://app.localhost/index.html","raised":true,"cancel":false}])"));
    EXPECT_EQ(r["new_windows"],
              nlohmann::json::parse(
                  R"([{"uri":"https://example.org/new","raised":true,"handled":true}])"));
    EXPECT_EQ(r["calls"]["ICoreWebView2Controller.Close"], 1);
}

TEST_F(FakeRuntime, RecordsWhatACorrectClientNeverDoes) {
    // No navigation succeeds in this test, so it runs into the timeout, and a short one keeps the
    // wait small. The same number appears in the error text checked at the end.
    SetEnvironmentVariableW(L"TARNHOLT_FAKE_WEBVIEW_TIMEOUT_MS", L"300");
    // One wrong call: the result it must return, the record's list it must appear in, and a piece
    // of the text expected there.
    struct Misstep {
        const char* what;
        std::function<HRESULT(IController*, IWebView11*)> act;
        HRESULT result;
        const char *list, *text;
    };
    const std::vector<Misstep> missteps = {
        {"a slot the fake leaves unimplemented",
         [](IController*, IWebView11* w) { return w->NavigateToString(L"x"); }, E_NOTIMPL,
         "unexpected", "ICoreWebView2 slot 6 (NavigateToString) called"},
        {"an interface newer than the table",
         [](IController*, IWebView11* w) {
             void* out = nullptr;
             return w->QueryInterface(kWebView12, &out);
         },
         E_NOINTERFACE, "unexpected",
         "ICoreWebView2 asked for interface 35d69927-bcfa-4566-9349-6b3e0d154cac"},
        {"text that is not JSON",
         [](IController*, IWebView11* w) { return w->PostWebMessageAsJson(L"{oops"); },
         E_INVALIDARG, "errors", "PostWebMessageAsJson was given text that is not JSON: {oops"},
        {"a call from a worker thread",
         [](IController*, IWebView11* w) {
             HRESULT hr = S_OK;
             // Joining before the return makes sure hr has been written and that the captured
             // references are still valid while the thread uses them.
             std::thread([&] { hr = w->Navigate(L"http://app.localhost/index.html"); }).join();
             return hr;
         },
         RPC_E_WRONG_THREAD, "errors", "ICoreWebView2.Navigate called off the UI thread"},
    };
    std::vector<HRESULT> results;
    PageClient client([&](IController*, IWebView11* w) {
        // The missteps run inside Run, on the UI thread and in table order, so results[i] belongs
        // to missteps[i]. The controller is passed as null, so an entry must not use it.
        for (const auto& m : missteps) results.push_back(m.act(nullptr, w));
    });
    ASSERT_EQ(
        client.Run(create,
                   (std::filesystem::temp_directory_path() / L"fake-webview2-profile").wstring()),
        S_OK);
    auto r = Record();
    // If the controller callback never came, results would be empty; stopping here keeps the loop
    // below from reading past its end.
    ASSERT_EQ(results.size(), missteps.size());
    for (size_t i = 0; i < missteps.size(); ++i) {
        EXPECT_EQ(results[i], missteps[i].result) << missteps[i].what;
        EXPECT_TRUE(Mentions(r[missteps[i].list], missteps[i].text)) << missteps[i].what;
    }
    // Shows too that the Navigate refused on the worker thread doesn't count as the awaited one.
    EXPECT_TRUE(Mentions(r["errors"], "timed out after 300 ms waiting for a Navigate call"));
}

TEST_F(FakeRuntime, RefusesAnEnvironmentHandlerThatDoesNotAnswerItsIid) {
    // The handler answers for the controller's completion IID but is passed where the
    // environment's is expected. Its body fails the test, so the runtime has to refuse it without
    // invoking it.
    auto* wrong = new Handler<HRESULT, IUnknown*>(kControllerCompleted, [](HRESULT, IUnknown*) {
        ADD_FAILURE() << "invoked";
        return S_OK;
    });
    // The refusal comes back from create itself, so no window or message loop is needed, and the
    // record can be read right after.
    EXPECT_EQ(create(true, 0, nullptr, nullptr, wrong), E_NOINTERFACE);
    wrong->Release();
    auto r = Record();
    EXPECT_EQ(r["handler_iids"]["EnvironmentCompleted"], false);
    EXPECT_TRUE(Mentions(r["errors"], "does not answer QueryInterface for its IID"));
}

// ---- the installer -------------------------------------------------------------------------

TEST(FakeInstaller, RecordsItsArgumentsAndInstallsOrRemovesTheRuntime) {
    const std::wstring version = L"121.0.0.7";  // apart from the copy the runtime tests hold open
    auto args_file = std::filesystem::temp_directory_path() / L"fake-installer-args.txt";
    // CreateProcessW is given no environment block below, so the installer inherits this process's
    // variables, including these two.
    SetEnvironmentVariableW(L"TARNHOLT_FAKE_INSTALLER_RECORD", args_file.c_str());
    SetEnvironmentVariableW(L"TARNHOLT_FAKE_WEBVIEW_VERSION", version.c_str());
    struct Case {
        const wchar_t *args, *exit_code;
        DWORD expected_exit;
        const char* recorded;
        bool installed;
    };
    // The order matters, as each case starts from the state the last one left. The first installs,
    // the second removes, and the third, told to exit with 7, must install nothing; its "not
    // installed" proves this only because the second case cleared the value.
    const Case cases[] = {
        {L"/silent /install", nullptr, 0, "/silent\n/install\n", true},
        {L"--uninstall", nullptr, 0, "--uninstall\n", false},
        {L"/silent /install", L"7", 7, "/silent\n/install\n", false},
    };
    for (const auto& c : cases) {
        // A null exit_code removes the variable, so the 7 of one case can't carry over to another.
        SetEnvironmentVariableW(L"TARNHOLT_FAKE_INSTALLER_EXIT", c.exit_code);
        // The quotes keep a path with spaces together as one argument. CreateProcessW may write to
        // the command line, so it gets the string's own buffer and not a constant.
        std::wstring line =
            L"\"" + BesideTests(L"fake-webview2-installer.exe").wstring() + L"\" " + c.args;
        STARTUPINFOW si{sizeof si};
        PROCESS_INFORMATION pi{};
        ASSERT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                   nullptr, &si, &pi));
        WaitForSingleObject(pi.hProcess, 30000);
        // Matches no expected code, so the test also fails if the exit code can't be read.
        DWORD exit = 99;
        GetExitCodeProcess(pi.hProcess, &exit);
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
        EXPECT_EQ(exit, c.expected_exit) << c.args;
        // Binary mode keeps line ends as they were written, so a carriage return in the file would
        // show up as a difference.
        std::ifstream in(args_file, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), c.recorded) << c.args;
        auto folder = fake_webview2::FakeRuntimeFolder(version);
        EXPECT_EQ(InstalledRuntimeFolder() == folder.wstring(), c.installed) << c.args;
        if (c.installed) {
            EXPECT_TRUE(std::filesystem::exists(folder / L"EBWebView" / L"x64" /
                                                fake_webview2::kRuntimeDllName));
        }
    }
    SetEnvironmentVariableW(L"TARNHOLT_FAKE_INSTALLER_EXIT", nullptr);
    // Removes the value and whatever files it can. A DLL that the runtime tests still have loaded
    // stays on disk, and that doesn't count as a failure.
    EXPECT_EQ(fake_webview2::UninstallFakeRuntime(), L"");
    EXPECT_EQ(InstalledRuntimeFolder(), L"");
}

// ---- the page text the fake reads ------------------------------------------------------------

TEST(FakePageText, ResolvesReferencesWithinThePagesOrigin) {
    // Relative references start from the stylesheet's folder, /assets/, so ../icon.png becomes
    // /icon.png. A fragment is dropped and a query kept. Scheme and host compare without regard to
    // case, and https is another origin than http, so c.js gives no result.
    const char* base = "http://app.localhost/assets/app.css";
    struct Case {
        const char *ref, *resolved;
    } cases[] = {
        {"fonts/a.woff2?h=1", "http://app.localhost/assets/fonts/a.woff2?h=1"},
        {"./x.png#frag", "http://app.localhost/assets/x.png"},
        {"../icon.png", "http://app.localhost/icon.png"},
        {"/index.js", "http://app.localhost/index.js"},
        {"//app.localhost/a.js", "http://app.localhost/a.js"},
        {"HTTP://APP.LOCALHOST/b.js", "http://app.localhost/b.js"},
        {"https://app.localhost/c.js", nullptr},
        {"https://cdn.example.org/lib.js", nullptr},
        {"data:image/png;base64,AAAA", nullptr},
        {"#top", nullptr},
        {"mailto:a@b.c", nullptr},
    };
    for (const auto& c : cases) {
        auto got = fake_webview2::ResolveInOrigin(base, c.ref);
        EXPECT_EQ(got.value_or("(none)"), c.resolved ? c.resolved : "(none)") << c.ref;
    }
}

TEST(FakePageText, FindsTheAssetsHtmlAndCssReference) {
    // Covers attribute names in capitals, a line break inside a tag, and values in double quotes,
    // single quotes or none. The src="no" is text between tags and must not be found, and &amp;
    // has to be decoded to &.
    EXPECT_EQ(fake_webview2::HtmlReferences(R"(<a HREF="x.html">x</a><img
src='a b.png'><script src=c.js></script><p>src="no"</p><link href="&amp;.css">)"),
              (std::vector<std::string>{"x.html", "a b.png", "c.js", "&.css"}));
    // The name url counts in either case, and spaces and quotes around the address are dropped.
    // The argument of format() isn't an address and must not appear.
    EXPECT_EQ(fake_webview2::CssReferences(
                  R"(a{b:url( "f.woff2" ) format("woff2"),URL(g.ttf)}c{d:url('h')})"),
              (std::vector<std::string>{"f.woff2", "g.ttf", "h"}));
}

TEST(FakePageText, MatchesFiltersAsWebResourceRequestedDoes) {
    // A star matches any run of characters, a question mark exactly one, so a?c fails on "ac". In
    // C++ "a\\*c" is the pattern a\*c, where the backslash makes the star literal.
    struct Case {
        const char *pattern, *text;
        bool match;
    } cases[] = {
        {"http://app.localhost/*", "http://app.localhost/index.html", true},
        {"http://app.localhost/*", "http://app.localhost.evil/x", false},
        {"http://app.localhost/*", "https://app.localhost/x", false},
        {"*", "anything", true},
        {"a?c", "abc", true},
        {"a?c", "ac", false},
        {"a\\*c", "a*c", true},
        {"a\\*c", "abc", false},
        {"*.js", "http://h/a.css", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fake_webview2::WildcardMatch(c.pattern, c.text), c.match)
            << c.pattern << " " << c.text;
}

TEST(FakePageText, ReadsTheIdOfCallsAndRepliesOnly) {
    // Only a number under "id" at the top level counts, wherever it stands in the object: the
    // first case gives 7, not the nested 9, and "7" as a string gives none. An absent id is still
    // valid JSON, unlike 01 with its leading zero.
    struct Case {
        const char* json;
        bool valid;
        std::optional<long long> id;
    } cases[] = {
        {R"({"id":7,"ok":true,"result":{"id":9}})", true, 7},
        {R"({"event":"x","data":[{"id":5}]})", true, std::nullopt},
        {R"( { "ok" : false , "id" : 12 } )", true, 12},
        {R"({"id":"7"})", true, std::nullopt},
        {R"({"id":1,)", false, std::nullopt},
        {R"("text")", true, std::nullopt},
        {R"([1,2.5e3,null,true,"\u00e9"])", true, std::nullopt},
        {R"({"a":01})", false, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fake_webview2::JsonValid(c.json), c.valid) << c.json;
        // MessageId is asked only about valid text, so these cases fix no result for malformed
        // input.
        if (c.valid) {
            EXPECT_EQ(fake_webview2::MessageId(c.json), c.id) << c.json;
        }
    }
}

}  // namespace
