// One run of the fake runtime, from the entry point's call to the record it
// writes: the objects it handed out, what the client did with them, and what
// the played page saw. Everything but the diagnostics lists is touched on the
// client's UI thread only, as the real runtime allows nothing else.
#pragma once

#include <windows.h>

#include <objidl.h>

#include <array>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "com_table.h"

namespace fake_webview2 {

struct Color {  // COREWEBVIEW2_COLOR
    BYTE a, r, g, b;
};
struct Token {  // EventRegistrationToken
    INT64 value;
};

enum class Event {
    kNavigationStarting,
    kProcessFailed,
    kWebMessageReceived,
    kNewWindowRequested,
    kWebResourceRequested,
    kContextMenuRequested
};
inline constexpr int kEventCount = 6;
std::string_view EventName(Event e);
const GUID& HandlerIid(Event e);

struct Registration {
    INT64 token;
    IUnknown* handler;
};

struct ResourceRecord {
    std::string uri, from;
    int context = 0;
    std::string error;  // why no response was read
    int status = 0;
    std::string reason, headers, content_type, md5;
    size_t size = 0;
};

struct PageMessage {
    std::string text, method;
    std::optional<std::string> source;  // the posting document, when not the page itself
    std::optional<long long> id;
    bool delivered = false;
    HRESULT result = S_OK;
    std::optional<std::string> reply;
};

struct Reply {
    std::string via, text;
    long long id;
};

struct ContextMenuCase {
    bool editable, selection;
    bool raised = false, handled = false;
    std::vector<std::string> items;  // the menu the client left
};

struct UriCase {
    std::string uri;
    bool raised = false,
         flag = false;  // Cancel for NavigationStarting, Handled for NewWindowRequested
};

struct Session {
    DWORD ui_thread = 0;
    HWND window = nullptr;  // the fake's own message window on the UI thread

    int attempt =
        0;  // how many times the entry point was called in this process, this call included

    // The entry point's arguments.
    bool check_running_instance = false;
    int runtime_type = 0;
    std::optional<std::string> user_data_folder;
    bool has_options = false;
    std::string apartment;
    int response_failures = 0;  // CreateWebResourceResponse calls still to refuse

    ComObj *environment = nullptr, *controller = nullptr, *webview = nullptr, *settings = nullptr;
    HWND parent = nullptr;

    std::optional<bool> visible;
    std::optional<RECT> bounds;
    std::optional<Color> background;
    std::vector<int> focus_moves;
    int position_notifications = 0;
    bool closed = false;

    std::array<std::optional<bool>, 16> settings_put{};  // by kBoolSettings index

    std::vector<std::string> navigations;
    std::vector<std::pair<std::string, int>> filters;
    std::vector<std::string> document_scripts, executed_scripts, posted_json;
    int reloads = 0;
    std::array<std::vector<Registration>, kEventCount> handlers;
    std::array<int, kEventCount> handlers_added{};
    INT64 next_token = 1;
    std::map<std::string, bool> handler_iids;

    std::vector<ResourceRecord> resources;
    std::vector<PageMessage> messages;
    std::vector<Reply> replies;
    std::vector<ContextMenuCase> context_menus;
    std::vector<UriCase> navigation_starting, new_windows;

    // The player's state.
    bool page_started = false, finished = false;
    DWORD timeout_ms = 20000;
    std::deque<std::function<void()>> steps;
    std::function<bool()> wait_for;  // none: the client must act first, and failing to ends the run
    std::string waiting_for;
    ULONGLONG wait_deadline = 0;

    // Filled from any thread.
    std::mutex lock;
    std::vector<std::string> unexpected, errors;
    std::map<std::string, int> calls;
};

Session* Current();
Session& Of(ComObj* self);

std::wstring Utf16(std::string_view text);
std::string Utf8(const wchar_t* text);
LPWSTR CoTaskString(std::wstring_view text);
HRESULT OutString(LPWSTR* out, std::wstring_view text);
HRESULT OutString(LPWSTR* out, std::string_view utf8);
HRESULT OutBool(BOOL* out, bool value);

// Counts a call of `method` on `self`, and refuses it (false: the caller
// returns the HRESULT in *refusal) off the UI thread, after the controller
// closed, or once the client has released its last reference.
bool Enter(ComObj* self, std::string_view method, HRESULT* refusal);
#define FAKE_ENTER(self, method)                                               \
    do {                                                                       \
        HRESULT refusal_ = S_OK;                                               \
        if (!::fake_webview2::Enter(self, method, &refusal_)) return refusal_; \
    } while (0)
void NoteError(Session& s, std::string text);
// Whether the client's handler answers QueryInterface for its own IID, as the
// real runtime asks; recorded under `name`.
bool HandlerAnswers(Session& s, IUnknown* handler, const GUID& iid, std::string_view name);

// The objects.
ComObj* NewEnvironment(Session& s);
ComObj* NewController(Session& s);
ComObj* NewWebView(Session& s);
ComObj* NewSettings(Session& s);

struct ResponseData {
    IStream* content = nullptr;
    int status = 200;
    std::wstring reason = L"OK", headers;
};
ComObj* NewResponse(Session& s, ResponseData* data);

struct RequestedData {
    std::wstring uri;
    int context = 0;
    ComObj* request = nullptr;
    ComObj* response = nullptr;
};
ComObj* NewRequest(Session& s, RequestedData* data);
ComObj* NewWebResourceRequested(Session& s, RequestedData* data);

struct MessageData {
    std::wstring source, json, text;
};
ComObj* NewWebMessageReceived(Session& s, MessageData* data);

struct UriData {
    std::wstring uri;
    BOOL flag = FALSE;
    UINT64 navigation_id = 0;
};
ComObj* NewNavigationStarting(Session& s, UriData* data);
ComObj* NewNewWindowRequested(Session& s, UriData* data);

// One item of a context menu, the runtime's own or one the client made.
struct MenuItemData {
    std::wstring name, label;
    int kind = 0;  // COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND: 3 is a separator
    BOOL enabled = TRUE;
    std::vector<IUnknown*> selected_handlers;  // CustomItemSelected
};
struct MenuItemsData {
    std::vector<ComObj*> items;
};
ComObj* NewMenuItem(Session& s, MenuItemData* data);
// The runtime's default menu for a target: a page's, or an editable field's.
ComObj* NewDefaultMenu(Session& s, bool editable);
// The menu as the record shows it: each item's name ("custom:" and its label
// for the client's own), " (disabled)" where it is.
std::vector<std::string> DescribeMenu(ComObj* menu);
// Chooses every custom item that has a handler, as a player would.
void ChooseCustomItems(ComObj* menu);

struct ProcessFailedData {
    int kind = 0;  // COREWEBVIEW2_PROCESS_FAILED_KIND: 0 is the browser process
};
ComObj* NewProcessFailed(Session& s, ProcessFailedData* data);

struct ContextMenuData {
    std::wstring page_uri;
    bool editable = false, selection = false;
    BOOL handled = FALSE;
    ComObj* target = nullptr;
    ComObj* items = nullptr;
};
ComObj* NewContextMenuRequested(Session& s, ContextMenuData* data);

// The player.
bool OpenPlayer(Session& s);                        // its message window on the calling (UI) thread
void Post(Session& s, std::function<void()> task);  // later, from the UI thread's message loop
void AwaitClient(Session& s, std::string what);  // until StartPage, or the run ends at the deadline
void StartPage(Session& s);                      // after the first Navigate
// Ends the run: records `why` (when not empty) as an error, writes the record,
// and when asked closes the client's window (or, with none, ends its loop).
void Finish(Session& s, std::string_view why, bool end_program = true);
void NoteReply(Session& s, std::string via, std::string_view text);
void WriteRecord(Session& s);

}  // namespace fake_webview2
