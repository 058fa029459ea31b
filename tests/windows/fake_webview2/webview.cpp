// The ICoreWebView2 object (one vtable up to ICoreWebView2_11): navigation,
// scripts, messages to the page, resource filters and event registration.
#include "page_text.h"
#include "session.h"
#include "slots.h"

namespace fake_webview2 {
namespace {

using W = WebViewSlots;

// Builds a fake ICoreWebView2 object that records in the Session what a client does to it. Each
// slot method starts with FAKE_ENTER, then reads or changes the Session reached through Of(self).
// Event registration goes through the kEvents table, which drives the AddHandler and RemoveHandler
// templates. Script and message calls keep their text and pass it to NoteReply, which pairs
// replies with messages by id. Script completions are posted, so a client sees them after its call
// has returned. NewWebView ties the methods to their vtable slots.
struct EventSlots {
    Event event;
    std::string_view name;
    const GUID* handler_iid;
    // Indexes W::kMethods for the method name; add_slot + 1 is taken to be the matching remove
    // method.
    int add_slot;
};
// Rows are looked up by the numeric value of Event, so they must stand in the order of the enum. A
// missing row would be zero-filled and leave a null handler_iid to dereference.
constexpr EventSlots kEvents[kEventCount] = {
    {Event::kNavigationStarting, "NavigationStarting", &iid::kNavigationStartingHandler,
     W::kAddNavigationStarting},
    {Event::kProcessFailed, "ProcessFailed", &iid::kProcessFailedHandler, W::kAddProcessFailed},
    {Event::kWebMessageReceived, "WebMessageReceived", &iid::kWebMessageReceivedHandler,
     W::kAddWebMessageReceived},
    {Event::kNewWindowRequested, "NewWindowRequested", &iid::kNewWindowRequestedHandler,
     W::kAddNewWindowRequested},
    {Event::kWebResourceRequested, "WebResourceRequested", &iid::kWebResourceRequestedHandler,
     W::kAddWebResourceRequested},
    {Event::kContextMenuRequested, "ContextMenuRequested", &iid::kContextMenuRequestedHandler,
     W::kAddContextMenuRequested},
};

// The event is a template argument because a vtable slot has a fixed signature with no room for
// one; each event gets its own instance.
template <Event E>
HRESULT STDMETHODCALLTYPE AddHandler(ComObj* self, IUnknown* handler, Token* token) {
    constexpr const EventSlots& kE = kEvents[static_cast<int>(E)];
    FAKE_ENTER(self, W::kMethods[kE.add_slot]);
    if (!handler || !token) return E_INVALIDARG;
    Session& s = Of(self);
    HandlerAnswers(s, handler, *kE.handler_iid, kE.name);
    // The list stores a raw pointer, so it owns this reference until RemoveHandler releases it.
    // Without it, a client that drops its own reference would leave the entry dangling.
    handler->AddRef();
    // One counter serves the events together: if NavigationStarting gets 5, a ProcessFailed
    // handler added next gets 6. A token used with the wrong event therefore finds no entry.
    token->value = s.next_token++;
    s.handlers[static_cast<int>(E)].push_back({token->value, handler});
    // RemoveHandler does not lower this, so it counts registrations made, while the size of the
    // list counts those still in place.
    ++s.handlers_added[static_cast<int>(E)];
    return S_OK;
}

template <Event E>
HRESULT STDMETHODCALLTYPE RemoveHandler(ComObj* self, Token token) {
    constexpr const EventSlots& kE = kEvents[static_cast<int>(E)];
    FAKE_ENTER(self, W::kMethods[kE.add_slot + 1]);
    Session& s = Of(self);
    auto& list = s.handlers[static_cast<int>(E)];
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (it->token == token.value) {
            // Release must come before erase, which invalidates the iterator that holds the
            // pointer.
            it->handler->Release();
            list.erase(it);
            return S_OK;
        }
    }
    // The client still gets S_OK; the mistake shows only in the errors noted on the session.
    NoteError(s, std::string(W::kMethods[kE.add_slot + 1]) + " with a token it never gave");
    return S_OK;
}

HRESULT STDMETHODCALLTYPE GetSettings(ComObj* self, ComObj** out) {
    FAKE_ENTER(self, "get_Settings");
    if (!out) return E_POINTER;
    *out = Of(self).settings;
    // By COM rules a returned interface pointer carries a reference that the caller releases.
    AddRefSlot(*out);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE GetSource(ComObj* self, LPWSTR* out) {
    FAKE_ENTER(self, "get_Source");
    Session& s = Of(self);
    // Reports the last URI asked for, whether or not a page was started for it.
    return OutString(
        out, std::string_view(s.navigations.empty() ? "about:blank" : s.navigations.back()));
}

HRESULT STDMETHODCALLTYPE Navigate(ComObj* self, LPCWSTR uri) {
    FAKE_ENTER(self, "Navigate");
    if (!uri) return E_INVALIDARG;
    Session& s = Of(self);
    s.navigations.push_back(Utf8(uri));
    // Later calls are only recorded once page_started is set; they do not start the page again.
    if (!s.page_started) StartPage(s);
    return S_OK;
}

// Completes a script call later on the UI thread, as the runtime does.
void CompleteLater(Session& s, IUnknown* handler, const GUID& iid, std::string_view name,
                   std::wstring result) {
    // The handler is optional: with null, nothing is posted.
    if (!handler) return;
    HandlerAnswers(s, handler, iid, name);
    // The task captures a raw pointer, so this reference keeps the handler alive until the task
    // has run and released it.
    handler->AddRef();
    // The result is captured by value because the caller's string is gone by the time the task
    // runs.
    Post(s, [handler, result] {
        CallClient(handler, kHandlerInvoke, S_OK, result.c_str());
        handler->Release();
    });
}

HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(ComObj* self, LPCWSTR script,
                                                              IUnknown* handler) {
    FAKE_ENTER(self, "AddScriptToExecuteOnDocumentCreated");
    if (!script) return E_INVALIDARG;
    Session& s = Of(self);
    s.document_scripts.push_back(Utf8(script));
    // The id comes from the list size after the push, so the first script completes with
    // "script-1".
    CompleteLater(s, handler, iid::kAddScriptCompletedHandler,
                  "AddScriptToExecuteOnDocumentCreatedCompleted",
                  L"script-" + std::to_wstring(s.document_scripts.size()));
    return S_OK;
}

// The id is ignored and the list keeps its entry, so the size that numbers new scripts never falls
// and no id is given twice.
HRESULT STDMETHODCALLTYPE RemoveScriptToExecuteOnDocumentCreated(ComObj* self, LPCWSTR) {
    FAKE_ENTER(self, "RemoveScriptToExecuteOnDocumentCreated");
    return S_OK;
}

// The script is recorded, not run; the completion always reports the JSON text null.
HRESULT STDMETHODCALLTYPE ExecuteScript(ComObj* self, LPCWSTR script, IUnknown* handler) {
    FAKE_ENTER(self, "ExecuteScript");
    if (!script) return E_INVALIDARG;
    Session& s = Of(self);
    std::string text = Utf8(script);
    s.executed_scripts.push_back(text);
    NoteReply(s, "ExecuteScript", text);
    CompleteLater(s, handler, iid::kExecuteScriptCompletedHandler, "ExecuteScriptCompleted",
                  L"null");
    return S_OK;
}

HRESULT STDMETHODCALLTYPE Reload(ComObj* self) {
    FAKE_ENTER(self, "Reload");
    ++Of(self).reloads;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(ComObj* self, LPCWSTR json) {
    FAKE_ENTER(self, "PostWebMessageAsJson");
    Session& s = Of(self);
    std::string text = Utf8(json);
    // Recorded before the check, so rejected text also appears in posted_json, but it never
    // reaches NoteReply.
    s.posted_json.push_back(text);
    if (!json || !JsonValid(text)) {
        NoteError(s, "PostWebMessageAsJson was given text that is not JSON: " + text);
        return E_INVALIDARG;
    }
    NoteReply(s, "PostWebMessageAsJson", text);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE AddFilter(ComObj* self, LPCWSTR uri, int context) {
    FAKE_ENTER(self, "AddWebResourceRequestedFilter");
    if (!uri) return E_INVALIDARG;
    // Duplicates are kept, so a filter added twice has to be removed twice.
    Of(self).filters.emplace_back(Utf8(uri), context);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE RemoveFilter(ComObj* self, LPCWSTR uri, int context) {
    FAKE_ENTER(self, "RemoveWebResourceRequestedFilter");
    Session& s = Of(self);
    std::pair<std::string, int> filter(Utf8(uri), context);
    for (auto it = s.filters.begin(); it != s.filters.end(); ++it) {
        // Both the URI text and the context must be equal; the same URI with another context is a
        // different filter.
        if (*it == filter) {
            s.filters.erase(it);
            return S_OK;
        }
    }
    NoteError(s, "RemoveWebResourceRequestedFilter for a filter never added: " + filter.first);
    return HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
}

}  // namespace

std::string_view EventName(Event e) {
    return kEvents[static_cast<int>(e)].name;
}
const GUID& HandlerIid(Event e) {
    return *kEvents[static_cast<int>(e)].handler_iid;
}

void NoteReply(Session& s, std::string via, std::string_view text) {
    // A script carries the reply inside a call: the JSON starts at the first brace.
    size_t brace = text.find('{');
    if (brace == std::string_view::npos) return;
    // The text runs from the brace to the end: for "f({...});" the brace is at 2, and MessageId
    // also receives the closing ");".
    auto id = MessageId(text.substr(brace));
    if (!id) return;
    // Only a message without a reply is filled in, so the first reply stays. Later ones are still
    // added to replies below.
    for (auto& m : s.messages)
        if (m.id == id && !m.reply) m.reply = std::string(text);
    s.replies.push_back({std::move(via), std::string(text), *id});
}

ComObj* NewWebView(Session& s) {
    // Built once and shared by the objects made here. The entries name their slots, but the
    // AddHandler instances share one type, so the compiler would not notice an event paired with
    // the wrong slot.
    static const auto kVtbl = MakeVtable<W>({
        {W::kGetSettings, AsSlot(&GetSettings)},
        {W::kGetSource, AsSlot(&GetSource)},
        {W::kNavigate, AsSlot(&Navigate)},
        {W::kAddNavigationStarting, AsSlot(&AddHandler<Event::kNavigationStarting>)},
        {W::kRemoveNavigationStarting, AsSlot(&RemoveHandler<Event::kNavigationStarting>)},
        {W::kAddProcessFailed, AsSlot(&AddHandler<Event::kProcessFailed>)},
        {W::kRemoveProcessFailed, AsSlot(&RemoveHandler<Event::kProcessFailed>)},
        {W::kAddScriptToExecuteOnDocumentCreated, AsSlot(&AddScriptToExecuteOnDocumentCreated)},
        {W::kRemoveScriptToExecuteOnDocumentCreated,
         AsSlot(&RemoveScriptToExecuteOnDocumentCreated)},
        {W::kExecuteScript, AsSlot(&ExecuteScript)},
        {W::kReload, AsSlot(&Reload)},
        {W::kPostWebMessageAsJson, AsSlot(&PostWebMessageAsJson)},
        {W::kAddWebMessageReceived, AsSlot(&AddHandler<Event::kWebMessageReceived>)},
        {W::kRemoveWebMessageReceived, AsSlot(&RemoveHandler<Event::kWebMessageReceived>)},
        {W::kAddNewWindowRequested, AsSlot(&AddHandler<Event::kNewWindowRequested>)},
        {W::kRemoveNewWindowRequested, AsSlot(&RemoveHandler<Event::kNewWindowRequested>)},
        {W::kAddWebResourceRequested, AsSlot(&AddHandler<Event::kWebResourceRequested>)},
        {W::kRemoveWebResourceRequested, AsSlot(&RemoveHandler<Event::kWebResourceRequested>)},
        {W::kAddWebResourceRequestedFilter, AsSlot(&AddFilter)},
        {W::kRemoveWebResourceRequestedFilter, AsSlot(&RemoveFilter)},
        {W::kAddContextMenuRequested, AsSlot(&AddHandler<Event::kContextMenuRequested>)},
        {W::kRemoveContextMenuRequested, AsSlot(&RemoveHandler<Event::kContextMenuRequested>)},
    });
    // Static because it keeps pointers into kVtbl and objects go on using the type after this
    // function returns.
    static const ObjType kType{W::kName, kVtbl.data(), iid::kWebView.data(), iid::kWebView.size()};
    return NewObject(kType, s, nullptr);
}

}  // namespace fake_webview2
