// The export a WebView2 loader calls in EmbeddedBrowserWebView.dll, and the
// run it starts. Settings come from the environment:
//   TARNHOLT_FAKE_WEBVIEW_RECORD      where to write the record (none: not written)
//   TARNHOLT_FAKE_WEBVIEW_CLOSE=1     post WM_CLOSE to the client's window once recorded
//   TARNHOLT_FAKE_WEBVIEW_TIMEOUT_MS  how long to wait for the client at each step (20000)
//   TARNHOLT_FAKE_WEBVIEW_MESSAGES    a UTF-8 file of page messages, one a line, instead of the usual six
//   TARNHOLT_FAKE_WEBVIEW_RESPONSE_FAILURES=N  refuse the first N CreateWebResourceResponse calls
//   TARNHOLT_FAKE_WEBVIEW_FOLDER_BUSY_MS=N     for N ms from the process's first call, refuse the user data
//                                              folder as in use by another browser
//   TARNHOLT_FAKE_WEBVIEW_BROWSER_EXITS=N      the browser process of the process's first N pages ends
//                                              once the page has loaded
#include <filesystem>
#include <fstream>
#include <sstream>

#include "page_text.h"
#include "session.h"
#include "slots.h"

namespace fake_webview2 {

extern Session* g_current;

namespace {

constexpr std::string_view kDefaultMessages[] = {
    R"({"id":1,"method":"AppLoad","args":[]})",
    R"({"id":2,"method":"AppGetSettings","args":[]})",
    R"({"id":3,"method":"shell:minimise","args":[]})",
    R"({"id":4,"method":"shell:open","args":["https://example.org/page"]})",
    R"({"id":5,"method":"shell:open","args":["file:///C:/Windows/win.ini"]})",
    R"({"id":6,"method":"shell:drag","args":[]})",
};

std::optional<std::wstring> Env(const wchar_t* name) {
    wchar_t buf[MAX_PATH * 2];
    DWORD n = GetEnvironmentVariableW(name, buf, MAX_PATH * 2);
    if (n == 0 || n >= MAX_PATH * 2) return std::nullopt;
    return std::wstring(buf, n);
}

// A line may name the document that posts it before the message itself:
// "https://example.org/ {...}".
PageMessage MessageOf(std::string_view line) {
    std::optional<std::string> source;
    std::string_view text = line;
    if (!line.starts_with('{')) {
        const size_t space = line.find(' ');
        source = std::string(line.substr(0, space));
        text = space == std::string_view::npos ? std::string_view() : line.substr(space + 1);
    }
    PageMessage m{std::string(text)};
    m.source = std::move(source);
    m.id = MessageId(text);
    if (auto method = TopLevelMember(text, "method"); method && method->size() >= 2)
        m.method = method->substr(1, method->size() - 2);
    return m;
}

void LoadMessages(Session& s) {
    if (auto file = Env(L"TARNHOLT_FAKE_WEBVIEW_MESSAGES")) {
        std::ifstream in{std::filesystem::path(*file)};
        if (!in) NoteError(s, "cannot read TARNHOLT_FAKE_WEBVIEW_MESSAGES");
        for (std::string line; std::getline(in, line);) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (!line.empty()) s.messages.push_back(MessageOf(line));
        }
        return;
    }
    for (auto text : kDefaultMessages) s.messages.push_back(MessageOf(text));
}

std::string ApartmentOfThisThread() {
    APTTYPE type;
    APTTYPEQUALIFIER qualifier;
    if (FAILED(CoGetApartmentType(&type, &qualifier))) return "none";
    switch (type) {
        case APTTYPE_STA:
        case APTTYPE_MAINSTA: return "sta";
        case APTTYPE_MTA: return "mta";
        default: return "neutral";
    }
}

}  // namespace
}  // namespace fake_webview2

using namespace fake_webview2;

extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE
    CreateWebViewEnvironmentWithOptionsInternal(bool check_running_instance, int runtime_type,
                                                PCWSTR user_data_folder,
                                                IUnknown* environment_options,
                                                IUnknown* environment_created_handler) {
    static int attempts = 0;
    static const ULONGLONG kFirstAttempt = GetTickCount64();
    auto* s = new Session;  // one per call; an earlier run's objects keep theirs
    g_current = s;
    s->attempt = ++attempts;
    s->ui_thread = GetCurrentThreadId();
    s->check_running_instance = check_running_instance;
    s->runtime_type = runtime_type;
    s->has_options = environment_options != nullptr;
    if (auto ms = Env(L"TARNHOLT_FAKE_WEBVIEW_TIMEOUT_MS"))
        s->timeout_ms = static_cast<DWORD>(_wtoi(ms->c_str()));
    if (auto n = Env(L"TARNHOLT_FAKE_WEBVIEW_RESPONSE_FAILURES"))
        s->response_failures = _wtoi(n->c_str());
    LoadMessages(*s);
    s->apartment = ApartmentOfThisThread();
    if (s->apartment != "sta") NoteError(*s, "the UI thread is not in a single-threaded apartment");
    if (user_data_folder) {
        s->user_data_folder = Utf8(user_data_folder);
        // The runtime keeps its profile in an EBWebView folder inside.
        std::error_code failed;
        std::filesystem::create_directories(std::filesystem::path(user_data_folder) / L"EBWebView",
                                            failed);
        if (failed) NoteError(*s, "cannot create the user data folder " + *s->user_data_folder);
    }
    if (!OpenPlayer(*s)) return E_FAIL;
    if (!environment_created_handler) {
        Finish(*s, "no environment handler was given", false);
        return E_INVALIDARG;
    }
    if (!HandlerAnswers(*s, environment_created_handler, iid::kEnvironmentCompletedHandler,
                        "EnvironmentCompleted")) {
        Finish(*s, "the environment handler does not answer QueryInterface for its IID", false);
        return E_NOINTERFACE;
    }
    if (auto busy = Env(L"TARNHOLT_FAKE_WEBVIEW_FOLDER_BUSY_MS");
        busy && GetTickCount64() - kFirstAttempt < static_cast<ULONGLONG>(_wtoi(busy->c_str()))) {
        // As the runtime answers while another browser process holds the folder.
        environment_created_handler->AddRef();
        Post(*s, [environment_created_handler] {
            CallClient(environment_created_handler, kHandlerInvoke,
                       HRESULT_FROM_WIN32(ERROR_INVALID_STATE), static_cast<ComObj*>(nullptr));
            environment_created_handler->Release();
        });
        return S_OK;
    }
    s->environment = NewEnvironment(*s);
    environment_created_handler->AddRef();
    Post(*s, [s, environment_created_handler] {
        CallClient(environment_created_handler, kHandlerInvoke, S_OK, s->environment);
        environment_created_handler->Release();
    });
    AwaitClient(*s, "a CreateCoreWebView2Controller call");
    return S_OK;
}

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        DisableThreadLibraryCalls(instance);
        // Never unloaded: the fake's window and timers outlive a FreeLibrary.
        HMODULE pinned;
        GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                           reinterpret_cast<LPCWSTR>(&DllMain), &pinned);
    }
    return TRUE;
}
