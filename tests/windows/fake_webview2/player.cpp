// Plays the page once the client navigates: loads it and every asset it
// references through WebResourceRequested, sends the page's bridge calls and
// waits for the replies, raises the context menu, navigation and new-window
// events, then writes the record. Each step runs from the UI thread's message
// loop (a posted message or a timer on the fake's own window), never inside
// one of the client's calls, as with the real runtime.
#include <windows.h>

#include <bcrypt.h>

#include <memory>
#include <set>

#include "page_text.h"
#include "session.h"
#include "slots.h"

namespace fake_webview2 {
namespace {

constexpr UINT kTaskMessage = WM_APP + 0x2f1;
constexpr UINT_PTR kPollTimer = 1;
constexpr UINT kPollMs = 20;
constexpr DWORD kSettleMs = 300;  // for replies to the calls no one waits on

// Takes the step off the queue before posting it, so one step is under way at a time. The chain
// goes on only when a finished step, or Poll for a wait, calls this again.
void RunNext(Session& s) {
    if (s.steps.empty()) return;
    auto step = std::move(s.steps.front());
    s.steps.pop_front();
    Post(s, std::move(step));
}

void Poll(Session& s) {
    if (s.finished || s.waiting_for.empty()) return;
    // The condition is tried before the deadline, so one that comes true late, but before this
    // tick, still counts as met.
    if (s.wait_for && s.wait_for()) {
        s.wait_for = nullptr;
        s.waiting_for.clear();
        RunNext(s);
        return;
    }
    if (GetTickCount64() < s.wait_deadline) return;
    std::string text =
        "timed out after " + std::to_string(s.timeout_ms) + " ms waiting for " + s.waiting_for;
    s.waiting_for.clear();
    if (s.wait_for) {  // the page goes on without it
        s.wait_for = nullptr;
        NoteError(s, std::move(text));
        RunNext(s);
    } else {
        // With no condition the wait came from AwaitClient: the client itself never took the next
        // step, so the whole run ends.
        Finish(s, text);
    }
}

LRESULT CALLBACK PlayerWindowProc(HWND hwnd, UINT message, WPARAM w_param, LPARAM l_param) {
    if (message == kTaskMessage) {
        // Takes over the function that Post allocated, so it is freed once it has run.
        std::unique_ptr<std::function<void()>> task(
            reinterpret_cast<std::function<void()>*>(l_param));
        (*task)();
        return 0;
    }
    if (message == WM_TIMER && w_param == kPollTimer) {
        // The pointer is null for messages that arrive while the window is being created, before
        // OpenPlayer stores it.
        if (auto* s = reinterpret_cast<Session*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA))) Poll(*s);
        return 0;
    }
    return DefWindowProcW(hwnd, message, w_param, l_param);
}

// Only notes what to wait for and returns, so the message loop keeps running and the client can
// answer; Poll does the checking. There is room for one wait at a time.
void Await(Session& s, std::string what, std::function<bool()> done, DWORD timeout_ms) {
    s.wait_for = std::move(done);
    s.waiting_for = std::move(what);
    s.wait_deadline = GetTickCount64() + timeout_ms;
}

HRESULT Raise(Session& s, Event e, ComObj* args) {
    auto handlers = s.handlers[static_cast<int>(e)];  // a handler may remove itself
    HRESULT result = S_OK;
    // All are referenced before any is called, since one handler may remove another and drop its
    // last reference while the copied list still names it.
    for (auto& r : handlers) r.handler->AddRef();
    for (auto& r : handlers) {
        HRESULT hr = CallClient(r.handler, kHandlerInvoke, s.webview, args);
        // Later handlers still run after a failure; the first failure is what is reported.
        if (FAILED(hr) && SUCCEEDED(result)) result = hr;
    }
    for (auto& r : handlers) r.handler->Release();
    return result;
}

bool HasHandler(Session& s, Event e) {
    return !s.handlers[static_cast<int>(e)].empty();
}

// The chained calls stop at the first failure, which gives an empty string instead of a digest.
// Either way the hash is destroyed before the provider it came from is closed.
std::string Md5Hex(const std::string& bytes) {
    BCRYPT_ALG_HANDLE alg = nullptr;
    BCRYPT_HASH_HANDLE hash = nullptr;
    UCHAR digest[16];
    std::string hex;
    if (BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&alg, BCRYPT_MD5_ALGORITHM, nullptr, 0)) &&
        BCRYPT_SUCCESS(BCryptCreateHash(alg, &hash, nullptr, 0, nullptr, 0, 0)) &&
        BCRYPT_SUCCESS(BCryptHashData(hash,
                                      reinterpret_cast<PUCHAR>(const_cast<char*>(bytes.data())),
                                      static_cast<ULONG>(bytes.size()), 0)) &&
        BCRYPT_SUCCESS(BCryptFinishHash(hash, digest, sizeof digest, 0))) {
        for (UCHAR b : digest) {
            hex += "0123456789abcdef"[b >> 4];
            hex += "0123456789abcdef"[b & 15];
        }
    }
    if (hash) BCryptDestroyHash(hash);
    if (alg) BCryptCloseAlgorithmProvider(alg, 0);
    return hex;
}

std::string ReadAll(IStream* stream) {
    std::string bytes;
    if (!stream) return bytes;
    char buf[65536];
    for (;;) {
        ULONG got = 0;
        HRESULT hr = stream->Read(buf, sizeof buf, &got);
        // Appended before the result is tested, so bytes that arrive with a short or failed read
        // are kept.
        bytes.append(buf, got);
        if (FAILED(hr) || got == 0) break;
    }
    return bytes;
}

// The value of header `name` in "Name: value" lines.
std::string HeaderValue(const std::string& headers, std::string_view name) {
    size_t start = 0;
    while (start < headers.size()) {
        size_t end = headers.find('\n', start);
        if (end == std::string::npos) end = headers.size();
        std::string line = headers.substr(start, end - start);
        size_t colon = line.find(':');
        // Equal length is tested first, then the names are compared without regard to case, as
        // header names require.
        if (colon == name.size() &&
            CompareStringOrdinal(Utf16(line.substr(0, colon)).c_str(), -1, Utf16(name).c_str(), -1,
                                 TRUE) == CSTR_EQUAL) {
            std::string value = line.substr(colon + 1);
            value.erase(0, value.find_first_not_of(" \t"));
            // Lines are split at the newline alone, so the carriage return of a CRLF pair is still
            // here to be trimmed.
            value.erase(value.find_last_not_of(" \t\r") + 1);
            return value;
        }
        start = end + 1;
    }
    return {};
}

// One request through WebResourceRequested; the body when the client answered.
std::optional<std::string> Request(Session& s, const std::string& uri, const std::string& from,
                                   int context) {
    // Each way out appends exactly one record, with either an error or the response. LoadPage
    // counts on that when it looks at the last record.
    ResourceRecord r{uri, from, context};
    bool covered = false;
    for (const auto& [pattern, filterContext] : s.filters)
        covered = covered ||
                  ((filterContext == 0 || filterContext == context) && WildcardMatch(pattern, uri));
    if (!covered || !HasHandler(s, Event::kWebResourceRequested)) {
        r.error = !covered ? "no filter covers it" : "no WebResourceRequested handler";
        s.resources.push_back(std::move(r));
        return std::nullopt;
    }
    auto* data = new RequestedData{Utf16(uri), context};
    ComObj* args = NewWebResourceRequested(s, data);
    Raise(s, Event::kWebResourceRequested, args);
    ReleaseSlot(args);
    ReleaseSlot(data->request);
    if (!data->response) {
        r.error = "the handler put no response";
        s.resources.push_back(std::move(r));
        return std::nullopt;
    }
    const auto& response = *static_cast<ResponseData*>(data->response->data);
    std::string body = ReadAll(response.content);
    r.status = response.status;
    r.reason = Utf8(response.reason.c_str());
    r.headers = Utf8(response.headers.c_str());
    r.content_type = HeaderValue(r.headers, "Content-Type");
    r.size = body.size();
    r.md5 = Md5Hex(body);
    // `response` refers into this object, so it is released only after the body, status and
    // headers have been copied out.
    ReleaseSlot(data->response);
    s.resources.push_back(std::move(r));
    return body;
}

void LoadPage(Session& s, const std::string& page) {
    auto html = Request(s, page, "", 1 /* document */);
    if (!html) return;
    // Starting with the page itself keeps a link back to it from loading it twice; each other
    // address is also requested once at most.
    std::set<std::string> seen{page};
    std::vector<std::pair<std::string, std::string>> queue;  // address, referrer
    auto enqueue = [&](const std::string& base, const std::vector<std::string>& refs) {
        for (const auto& ref : refs)
            if (auto uri = ResolveInOrigin(base, ref); uri && seen.insert(*uri).second)
                queue.emplace_back(*uri, base);
    };
    enqueue(page, HtmlReferences(*html));
    for (size_t i = 0; i < queue.size(); ++i) {
        // Copies the pair, because enqueue can grow the vector and move its elements while uri is
        // still in use.
        auto [uri, from] = queue[i];
        int context = ResourceContextFor(uri);
        auto body = Request(s, uri, from, context);
        // The content type catches a style sheet whose address does not end in .css. Its
        // references are resolved against the sheet's own address, not the page's.
        if (body && (context == 2 || s.resources.back().content_type.starts_with("text/css")))
            enqueue(uri, CssReferences(*body));
    }
}

void RaiseNavigationStarting(Session& s, const std::string& uri, bool own_page) {
    UriCase c{uri};
    if (HasHandler(s, Event::kNavigationStarting)) {
        // The number comes from the records so far. Each call adds one, so it rises from 1 even
        // across calls that raised nothing.
        UriData data{Utf16(uri), FALSE, s.navigation_starting.size() + 1};
        ComObj* args = NewNavigationStarting(s, new UriData(data));
        Raise(s, Event::kNavigationStarting, args);
        c.raised = true;
        c.flag = static_cast<UriData*>(args->data)->flag != FALSE;
        ReleaseSlot(args);
    }
    // Cancelling an outside address is only recorded; cancelling the page's own is an error.
    if (own_page && c.flag)
        NoteError(s, "the client cancelled the navigation to its own page " + uri);
    s.navigation_starting.push_back(std::move(c));
}

void RaiseNewWindow(Session& s, const std::string& uri) {
    UriCase c{uri};
    if (HasHandler(s, Event::kNewWindowRequested)) {
        ComObj* args = NewNewWindowRequested(s, new UriData{Utf16(uri)});
        Raise(s, Event::kNewWindowRequested, args);
        c.raised = true;
        c.flag = static_cast<UriData*>(args->data)->flag != FALSE;
        ReleaseSlot(args);
    }
    s.new_windows.push_back(std::move(c));
}

void RaiseContextMenu(Session& s, bool editable, bool selection) {
    ContextMenuCase c{editable, selection};
    if (HasHandler(s, Event::kContextMenuRequested)) {
        auto* data = new ContextMenuData{Utf16(s.navigations.front()), editable, selection};
        ComObj* args = NewContextMenuRequested(s, data);
        Raise(s, Event::kContextMenuRequested, args);
        c.raised = true;
        c.handled = data->handled != FALSE;
        // Read after the event, so the description includes what the client added, removed or
        // disabled.
        c.items = DescribeMenu(data->items);
        // Custom items are chosen only when the client left the menu to the runtime; a client that
        // handled the event shows its own.
        if (!c.handled) ChooseCustomItems(data->items);
        ReleaseSlot(data->items);
        ReleaseSlot(data->target);
        ReleaseSlot(args);
    }
    s.context_menus.push_back(c);
}

void SendPageMessage(Session& s, size_t index) {
    PageMessage& m = s.messages[index];
    if (!HasHandler(s, Event::kWebMessageReceived)) return;
    // The page posts a string, so the JSON form is that string quoted.
    auto* data = new MessageData{Utf16(m.source.value_or(s.navigations.front())),
                                 Utf16(JsonQuote(m.text)), Utf16(m.text)};
    ComObj* args = NewWebMessageReceived(s, data);
    m.result = Raise(s, Event::kWebMessageReceived, args);
    // Set even when a handler failed; m.result then holds the first failure. With no handler the
    // message is left untouched.
    m.delivered = true;
    ReleaseSlot(args);
}

// The browser process ends under the loaded page: ProcessFailed, then nothing
// more from this run, whose objects now belong to a browser that is gone.
void EndBrowser(Session& s) {
    if (HasHandler(s, Event::kProcessFailed)) {
        ComObj* args = NewProcessFailed(s, new ProcessFailedData{0});
        Raise(s, Event::kProcessFailed, args);
        ReleaseSlot(args);
    }
    // `finished` stops Poll, and `closed` makes Post's wrapper drop tasks already in the message
    // queue.
    s.finished = true;
    s.closed = true;
    if (s.window) KillTimer(s.window, kPollTimer);
}

int BrowserExitsToPlay() {
    wchar_t value[16] = {};
    return GetEnvironmentVariableW(L"TARNHOLT_FAKE_WEBVIEW_BROWSER_EXITS", value, 16) ? _wtoi(value)
                                                                                      : 0;
}

// Calls to bound methods must be answered; the shell's own operations may not
// be, and what another document posts should not be.
bool CallsAnswered(const Session& s, bool all) {
    // Messages without an id expect no reply and never hold up the wait.
    for (const auto& m : s.messages)
        if (m.id && !m.reply && (all || (!m.method.starts_with("shell:") && !m.source)))
            return false;
    return true;
}

}  // namespace

Session* g_current = nullptr;

Session* Current() {
    return g_current;
}

bool OpenPlayer(Session& s) {
    // The static initialiser registers the class once per process; later sessions reuse it.
    static const wchar_t* k_class = [] {
        WNDCLASSEXW wc{sizeof wc};
        wc.lpfnWndProc = PlayerWindowProc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"TarnholtFakeWebView2Player";
        RegisterClassExW(&wc);
        return wc.lpszClassName;
    }();
    // A message-only window is never shown, yet its messages run on the thread that created it, so
    // this must be called on the UI thread.
    s.window = CreateWindowExW(0, k_class, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                               GetModuleHandleW(nullptr), nullptr);
    if (!s.window) return false;
    SetWindowLongPtrW(s.window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&s));
    SetTimer(s.window, kPollTimer, kPollMs, nullptr);
    return true;
}

void Post(Session& s, std::function<void()> task) {
    auto* wrapped = new std::function<void()>([&s, task = std::move(task)] {
        // Checked when the task runs, not when it is posted: a session closed or replaced in
        // between has its task dropped.
        if (Current() == &s && !s.closed) task();
    });
    if (!PostMessageW(s.window, kTaskMessage, 0, reinterpret_cast<LPARAM>(wrapped))) {
        // A message that was not queued will never reach the window procedure, which would have
        // freed the function.
        delete wrapped;
        NoteError(s, "could not post to the UI thread");
    }
}

void AwaitClient(Session& s, std::string what) {
    // With no condition, Poll can only time this wait out; StartPage ends it by clearing
    // waiting_for.
    s.wait_for = nullptr;
    s.waiting_for = std::move(what);
    s.wait_deadline = GetTickCount64() + s.timeout_ms;
}

// Queues the whole play in order, then starts it; at least one navigation must already be
// recorded.
void StartPage(Session& s) {
    s.page_started = true;
    s.waiting_for.clear();
    const std::string page = s.navigations.front();
    // For steps that are done when they return. Steps that wait are pushed directly instead,
    // because running the next one at once would defeat the wait.
    auto step = [&s](auto f) {
        s.steps.push_back([&s, f] {
            f();
            RunNext(s);
        });
    };
    step([&s, page] { RaiseNavigationStarting(s, page, true); });
    step([&s, page] { LoadPage(s, page); });
    // Counts across all sessions of the process: with the variable at 2, the first two sessions
    // lose their browser after loading and the third plays on.
    static int browser_exits = 0;
    if (browser_exits < BrowserExitsToPlay()) {
        ++browser_exits;
        s.steps.push_back([&s] { EndBrowser(s); });
        RunNext(s);
        return;
    }
    for (size_t i = 0; i < s.messages.size(); ++i) step([&s, i] { SendPageMessage(s, i); });
    s.steps.push_back([&s] {
        Await(
            s, "the replies to the page's calls", [&s] { return CallsAnswered(s, false); },
            s.timeout_ms);
    });
    s.steps.push_back([&s] {
        // Worked out when the step runs, not when it is queued, so the settling time starts after
        // the earlier replies.
        ULONGLONG until = GetTickCount64() + kSettleMs;
        Await(
            s, "late replies",
            [&s, until] { return CallsAnswered(s, true) || GetTickCount64() >= until; },
            s.timeout_ms);
    });
    step([&s] { RaiseContextMenu(s, false, false); });
    step([&s] { RaiseContextMenu(s, true, false); });
    step([&s] { RaiseNavigationStarting(s, "https://example.org/outside", false); });
    step([&s, page] { RaiseNavigationStarting(s, page, true); });
    step([&s] { RaiseNewWindow(s, "https://example.org/new"); });
    s.steps.push_back([&s] { Finish(s, ""); });
    RunNext(s);
}

void Finish(Session& s, std::string_view why, bool end_program) {
    if (!why.empty()) NoteError(s, std::string(why));
    // Remembered before the flag is set: a repeated call writes the record again but does not
    // close the window a second time.
    bool first = !s.finished;
    s.finished = true;
    s.steps.clear();
    s.waiting_for.clear();
    s.wait_for = nullptr;
    if (s.window) KillTimer(s.window, kPollTimer);
    WriteRecord(s);
    wchar_t close[8] = {};
    if (!first || s.closed || !end_program ||
        !GetEnvironmentVariableW(L"TARNHOLT_FAKE_WEBVIEW_CLOSE", close, 8) ||
        std::wstring_view(close) != L"1")
        return;
    // As when the user closes the window; with no window, the client's loop ends.
    if (s.parent && IsWindow(s.parent))
        PostMessageW(s.parent, WM_CLOSE, 0, 0);
    else
        PostQuitMessage(0);
}

}  // namespace fake_webview2
