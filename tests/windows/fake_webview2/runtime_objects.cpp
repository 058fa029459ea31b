// IUnknown for every fake object, and the environment, controller, settings,
// web resource request and response objects.
#include <cstdio>
#include <filesystem>

#include "session.h"
#include "slots.h"

namespace fake_webview2 {
namespace {

// Implements COM objects by hand: a ComObj points to a table of free functions, and the New
// functions at the end build that table once per type and attach the session. Client calls land in
// those functions, which store what they were given in the shared Session and answer from it.
// CreateController starts the main sequence by posting a task that makes the settings, webview and
// controller and then calls the client's handler. Close ends it by releasing the event handlers
// and having the run recorded. Enter holds the rules for a permitted call: UI thread, live
// reference, controller not closed.
constexpr GUID kIidUnknown = Iid("00000000-0000-0000-c000-000000000046");

// Produces the lower-case dashed form, 36 characters plus the terminator, which fits the 40 in the
// buffer.
std::string GuidText(const GUID& g) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%08lx-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x", g.Data1,
                  g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4],
                  g.Data4[5], g.Data4[6], g.Data4[7]);
    return buf;
}

// The version folder the fake was installed in: ...\<version>\EBWebView\x64\<this dll>.
std::wstring InstalledVersion() {
    HMODULE self = nullptr;
    wchar_t path[MAX_PATH * 2] = {};
    // Looks up the module by an address inside it, since a null module would name the host
    // executable instead. The unchanged reference count means there is no FreeLibrary to pair with
    // this.
    if (!GetModuleHandleExW(
            GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
            reinterpret_cast<LPCWSTR>(&InstalledVersion), &self) ||
        !GetModuleFileNameW(self, path, MAX_PATH * 2))
        return L"0.0.0.0";
    return std::filesystem::path(path)
        .parent_path()
        .parent_path()
        .parent_path()
        .filename()
        .wstring();
}

// ---- environment -------------------------------------------------------------

HRESULT STDMETHODCALLTYPE CreateController(ComObj* self, HWND parent, IUnknown* handler) {
    FAKE_ENTER(self, "CreateCoreWebView2Controller");
    Session& s = Of(self);
    if (!handler) return E_INVALIDARG;
    // A parent window already in the session marks an earlier request, as a session holds a single
    // controller.
    if (s.parent) {
        NoteError(s, "CreateCoreWebView2Controller called a second time");
        return E_NOTIMPL;
    }
    // A bad window is noted as an error, but creation goes on so the rest of the run can still be
    // observed.
    if (!IsWindow(parent)) NoteError(s, "CreateCoreWebView2Controller was given no window");
    s.parent = parent;
    HandlerAnswers(s, handler, iid::kControllerCompletedHandler, "ControllerCompleted");
    // Keeps the handler alive after this call returns, until the posted task has invoked it and
    // released it.
    handler->AddRef();
    // The real runtime completes later, from the UI thread's message loop.
    Post(s, [&s, handler] {
        // The webview must exist before the client receives the controller, because
        // GetCoreWebView2 hands out this pointer without creating anything.
        s.settings = NewSettings(s);
        s.webview = NewWebView(s);
        s.controller = NewController(s);
        // Comes before the callback, since the client may already navigate from inside it.
        AwaitClient(s, "a Navigate call");
        CallClient(handler, kHandlerInvoke, S_OK, s.controller);
        handler->Release();
    });
    return S_OK;
}

// The stream argument is ignored. The label is required because it is stored as text.
HRESULT STDMETHODCALLTYPE CreateContextMenuItem(ComObj* self, LPCWSTR label, IStream*, int kind,
                                                ComObj** out) {
    FAKE_ENTER(self, "CreateContextMenuItem");
    if (!label || !out) return E_POINTER;
    *out = NewMenuItem(Of(self), new MenuItemData{L"custom", label, kind});
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CreateWebResourceResponse(ComObj* self, IStream* content, int status,
                                                    LPCWSTR reason, LPCWSTR headers, ComObj** out) {
    FAKE_ENTER(self, "CreateWebResourceResponse");
    if (!out) return E_POINTER;
    // Counts down one per call: with 2, the first two calls fail and the third makes a response.
    if (Of(self).response_failures > 0) {  // as a runtime short of memory
        --Of(self).response_failures;
        *out = nullptr;
        return E_OUTOFMEMORY;
    }
    // The response holds its own reference to the stream, which ResponsePutContent later releases
    // when the content is replaced.
    if (content) content->AddRef();
    auto* data = new ResponseData{content, status, reason ? reason : L"", headers ? headers : L""};
    *out = NewResponse(Of(self), data);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE GetBrowserVersionString(ComObj* self, LPWSTR* out) {
    FAKE_ENTER(self, "get_BrowserVersionString");
    // The temporary version string lives until OutString has copied it into memory for the client.
    return OutString(out, std::wstring_view(InstalledVersion()));
}

// ---- controller --------------------------------------------------------------

HRESULT STDMETHODCALLTYPE GetIsVisible(ComObj* self, BOOL* out) {
    FAKE_ENTER(self, "get_IsVisible");
    // Reports visible until the client sets a value, without storing that default, so the record
    // still shows null.
    return OutBool(out, Of(self).visible.value_or(true));
}
HRESULT STDMETHODCALLTYPE PutIsVisible(ComObj* self, BOOL value) {
    FAKE_ENTER(self, "put_IsVisible");
    Of(self).visible = value != FALSE;
    return S_OK;
}
// Gives an all-zero rectangle until bounds have been put.
HRESULT STDMETHODCALLTYPE GetBounds(ComObj* self, RECT* out) {
    FAKE_ENTER(self, "get_Bounds");
    if (!out) return E_POINTER;
    *out = Of(self).bounds.value_or(RECT{});
    return S_OK;
}
HRESULT STDMETHODCALLTYPE PutBounds(ComObj* self, RECT bounds) {
    FAKE_ENTER(self, "put_Bounds");
    Of(self).bounds = bounds;
    return S_OK;
}
// Reasons are appended in call order, repeats included.
HRESULT STDMETHODCALLTYPE MoveFocus(ComObj* self, int reason) {
    FAKE_ENTER(self, "MoveFocus");
    Of(self).focus_moves.push_back(reason);
    return S_OK;
}
HRESULT STDMETHODCALLTYPE GetParentWindow(ComObj* self, HWND* out) {
    FAKE_ENTER(self, "get_ParentWindow");
    if (!out) return E_POINTER;
    *out = Of(self).parent;
    return S_OK;
}
// Replaces the window given at creation, so the record's parent_window reflects the latest value.
HRESULT STDMETHODCALLTYPE PutParentWindow(ComObj* self, HWND parent) {
    FAKE_ENTER(self, "put_ParentWindow");
    Of(self).parent = parent;
    return S_OK;
}
HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged(ComObj* self) {
    FAKE_ENTER(self, "NotifyParentWindowPositionChanged");
    ++Of(self).position_notifications;
    return S_OK;
}
HRESULT STDMETHODCALLTYPE Close(ComObj* self) {
    FAKE_ENTER(self, "Close");
    Session& s = Of(self);
    // Set before the handlers are released, because a release can run client code, and Enter must
    // already treat its calls as coming after the close.
    s.closed = true;
    for (auto& list : s.handlers) {
        for (auto& r : list) r.handler->Release();
        // Emptying the list drops the pointers just released, so they cannot be invoked or
        // released again.
        list.clear();
    }
    // Closing early ends the run with a reason. Closing after the end writes the record again, so
    // that it shows the close and the calls made since.
    if (!s.finished)
        Finish(s, "the controller was closed before the page finished");
    else
        WriteRecord(s);
    return S_OK;
}
HRESULT STDMETHODCALLTYPE GetCoreWebView2(ComObj* self, ComObj** out) {
    FAKE_ENTER(self, "get_CoreWebView2");
    if (!out) return E_POINTER;
    *out = Of(self).webview;
    // The client gets a reference of its own and must release it; the session keeps the one from
    // creation.
    AddRefSlot(*out);
    return S_OK;
}
// Answers opaque white until a colour has been put.
HRESULT STDMETHODCALLTYPE GetDefaultBackgroundColor(ComObj* self, Color* out) {
    FAKE_ENTER(self, "get_DefaultBackgroundColor");
    if (!out) return E_POINTER;
    *out = Of(self).background.value_or(Color{255, 255, 255, 255});
    return S_OK;
}
HRESULT STDMETHODCALLTYPE PutDefaultBackgroundColor(ComObj* self, Color color) {
    FAKE_ENTER(self, "put_DefaultBackgroundColor");
    Of(self).background = color;
    return S_OK;
}

// ---- settings ----------------------------------------------------------------

template <size_t I>
HRESULT STDMETHODCALLTYPE GetBoolSetting(ComObj* self, BOOL* out) {
    // The slot number serves both as the place in the vtable and as the index of the method's
    // name.
    FAKE_ENTER(self, SettingsSlots::kMethods[kBoolSettings[I].get_slot]);
    return OutBool(out, Of(self).settings_put[I].value_or(kBoolSettings[I].initial));
}
// Relies on the setter sitting directly after its getter: with the getter in slot 5, the setter is
// slot 6.
template <size_t I>
HRESULT STDMETHODCALLTYPE PutBoolSetting(ComObj* self, BOOL value) {
    FAKE_ENTER(self, SettingsSlots::kMethods[kBoolSettings[I].get_slot + 1]);
    Of(self).settings_put[I] = value != FALSE;
    return S_OK;
}
// Expands to two entries per setting, all getters first and then all setters. The array is static
// because the returned span only points to it.
template <size_t... I>
std::span<const SlotFn> BoolSettingSlots(std::index_sequence<I...>) {
    // A static of a function template reads to clang-tidy as a plain variable.
    // NOLINTNEXTLINE(readability-identifier-naming)
    static const SlotFn kSlots[] = {{kBoolSettings[I].get_slot, AsSlot(&GetBoolSetting<I>)}...,
                                    {kBoolSettings[I].get_slot + 1, AsSlot(&PutBoolSetting<I>)}...};
    return kSlots;
}

// ---- web resource request and response ------------------------------------------

HRESULT STDMETHODCALLTYPE RequestGetUri(ComObj* self, LPWSTR* out) {
    FAKE_ENTER(self, "get_Uri");
    return OutString(out, std::wstring_view(static_cast<RequestedData*>(self->data)->uri));
}
HRESULT STDMETHODCALLTYPE RequestGetMethod(ComObj* self, LPWSTR* out) {
    FAKE_ENTER(self, "get_Method");
    return OutString(out, std::wstring_view(L"GET"));
}
HRESULT STDMETHODCALLTYPE RequestGetContent(ComObj* self, IStream** out) {
    FAKE_ENTER(self, "get_Content");
    if (!out) return E_POINTER;
    *out = nullptr;  // a GET carries no body
    return S_OK;
}

// Valid only for objects made by NewResponse, since the cast is unchecked and other types keep
// different data here.
ResponseData& Response(ComObj* self) {
    return *static_cast<ResponseData*>(self->data);
}

HRESULT STDMETHODCALLTYPE ResponseGetContent(ComObj* self, IStream** out) {
    FAKE_ENTER(self, "get_Content");
    if (!out) return E_POINTER;
    *out = Response(self).content;
    if (*out) (*out)->AddRef();
    return S_OK;
}
HRESULT STDMETHODCALLTYPE ResponsePutContent(ComObj* self, IStream* content) {
    FAKE_ENTER(self, "put_Content");
    // The new stream is referenced before the old one is released, so putting the same stream back
    // cannot destroy it in between. Null clears the content.
    if (content) content->AddRef();
    if (Response(self).content) Response(self).content->Release();
    Response(self).content = content;
    return S_OK;
}
HRESULT STDMETHODCALLTYPE ResponseGetStatusCode(ComObj* self, int* out) {
    FAKE_ENTER(self, "get_StatusCode");
    if (!out) return E_POINTER;
    *out = Response(self).status;
    return S_OK;
}
HRESULT STDMETHODCALLTYPE ResponsePutStatusCode(ComObj* self, int status) {
    FAKE_ENTER(self, "put_StatusCode");
    Response(self).status = status;
    return S_OK;
}
HRESULT STDMETHODCALLTYPE ResponseGetReasonPhrase(ComObj* self, LPWSTR* out) {
    FAKE_ENTER(self, "get_ReasonPhrase");
    return OutString(out, std::wstring_view(Response(self).reason));
}
// Null is stored as an empty phrase, because a wstring cannot be built from a null pointer.
HRESULT STDMETHODCALLTYPE ResponsePutReasonPhrase(ComObj* self, LPCWSTR reason) {
    FAKE_ENTER(self, "put_ReasonPhrase");
    Response(self).reason = reason ? reason : L"";
    return S_OK;
}

}  // namespace

// ---- shared helpers --------------------------------------------------------------

Session& Of(ComObj* self) {
    // The pointer is borrowed, so the session must outlive its objects.
    return *self->session;
}

std::wstring Utf16(std::string_view text) {
    // The conversion function rejects a length of zero, so empty text is answered here.
    if (text.empty()) return {};
    // The first call measures and the second converts. The length is passed explicitly, so no
    // terminator is counted: the two UTF-8 bytes of é give n = 1.
    int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
    return out;
}

std::string Utf8(const wchar_t* text) {
    if (!text || !*text) return {};
    // A length of -1 includes the terminator, so "ab" gives n = 3 and the last character is
    // dropped after the conversion.
    int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
    out.pop_back();
    return out;
}

// Uses the COM task allocator because the client frees returned strings with CoTaskMemFree. The
// terminator is added here, as a string_view need not have one. Returns null when memory runs out.
LPWSTR CoTaskString(std::wstring_view text) {
    auto* p = static_cast<LPWSTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
    if (!p) return nullptr;
    text.copy(p, text.size());
    p[text.size()] = L'\0';
    return p;
}

// A failed allocation leaves null in the client's pointer along with the error code. Empty text
// still yields an allocated, terminated string.
HRESULT OutString(LPWSTR* out, std::wstring_view text) {
    if (!out) return E_POINTER;
    *out = CoTaskString(text);
    return *out ? S_OK : E_OUTOFMEMORY;
}

HRESULT OutString(LPWSTR* out, std::string_view utf8) {
    return OutString(out, std::wstring_view(Utf16(utf8)));
}

HRESULT OutBool(BOOL* out, bool value) {
    if (!out) return E_POINTER;
    *out = value ? TRUE : FALSE;
    return S_OK;
}

// Takes the lock itself, whereas Enter already holds it and appends to the errors directly.
void NoteError(Session& s, std::string text) {
    std::lock_guard g(s.lock);
    s.errors.push_back(std::move(text));
}

void NoteUnexpected(ComObj* self, std::string text) {
    std::lock_guard g(self->session->lock);
    self->session->unexpected.push_back(std::move(text));
}

// Returns true if the call may go ahead; otherwise notes an error and sets the code to return. The
// first failing check decides, so a call from another thread on a released object is reported as a
// thread error.
bool Enter(ComObj* self, std::string_view method, HRESULT* refusal) {
    Session& s = Of(self);
    std::string name = std::string(self->type->name).append(".").append(method);
    std::lock_guard g(s.lock);
    // Counted before the checks, so refused calls show up in the totals as well.
    ++s.calls[name];
    if (GetCurrentThreadId() != s.ui_thread) {
        s.errors.push_back(name + " called off the UI thread");
        *refusal = RPC_E_WRONG_THREAD;
        return false;
    }
    // Reading the count after the last release works because ReleaseSlot keeps the object's
    // memory.
    if (self->refs <= 0) {
        s.errors.push_back(name + " called after the client released the object");
        *refusal = E_UNEXPECTED;
        return false;
    }
    // Applies to every object of the session, not just the controller, and also turns away a
    // second Close.
    if (s.closed) {
        s.errors.push_back(name + " called after the controller was closed");
        *refusal = HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
        return false;
    }
    return true;
}

// Tests whether the client's handler supports the interface it is registered for. The return value
// concerns this handler alone, while the session keeps a combined answer per name.
bool HandlerAnswers(Session& s, IUnknown* handler, const GUID& iid, std::string_view name) {
    IUnknown* same = nullptr;
    // Success with a null pointer counts as no. The reference gained by the query is given back at
    // once.
    bool answers = SUCCEEDED(handler->QueryInterface(iid, reinterpret_cast<void**>(&same))) && same;
    if (same) same->Release();
    auto [it, fresh] = s.handler_iids.try_emplace(std::string(name), answers);
    // One refusal sticks: yes, no, yes for the same name stays recorded as false.
    if (!fresh) it->second = it->second && answers;
    return answers;
}

// The object starts with one reference, which belongs to the caller. The type is kept by address,
// which is why the New functions hold theirs in statics.
ComObj* NewObject(const ObjType& type, Session& session, void* data) {
    return new ComObj{type.vtbl, &type, 1, &session, data};
}

// Checks IUnknown first, then the type's own list. A request for anything else is recorded as
// unexpected, and the client's pointer stays null.
HRESULT STDMETHODCALLTYPE QueryInterfaceSlot(ComObj* self, REFIID riid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    bool known = IsEqualGUID(riid, kIidUnknown);
    for (size_t i = 0; i < self->type->iid_count && !known; ++i)
        known = IsEqualGUID(riid, self->type->iids[i]);
    if (!known) {
        NoteUnexpected(self,
                       std::string(self->type->name) + " asked for interface " + GuidText(riid));
        return E_NOINTERFACE;
    }
    // Every supported interface is served by the same pointer and vtable, so a success only needs
    // one more reference.
    AddRefSlot(self);
    *out = self;
    return S_OK;
}

ULONG STDMETHODCALLTYPE AddRefSlot(ComObj* self) {
    return static_cast<ULONG>(InterlockedIncrement(&self->refs));
}

// The stored count may go below zero: releasing an object with one reference twice leaves -1,
// notes an error and returns 0.
ULONG STDMETHODCALLTYPE ReleaseSlot(ComObj* self) {
    LONG left = InterlockedDecrement(&self->refs);
    if (left < 0)
        NoteError(Of(self), std::string(self->type->name) + " released more often than referenced");
    // Never freed: a later call on it is then recorded instead of crashing.
    return static_cast<ULONG>(left < 0 ? 0 : left);
}

ComObj* NewEnvironment(Session& s) {
    static const auto kVtbl = MakeVtable<EnvironmentSlots>({
        {EnvironmentSlots::kCreateController, AsSlot(&CreateController)},
        {EnvironmentSlots::kCreateWebResourceResponse, AsSlot(&CreateWebResourceResponse)},
        {EnvironmentSlots::kGetBrowserVersionString, AsSlot(&GetBrowserVersionString)},
        {EnvironmentSlots::kCreateContextMenuItem, AsSlot(&CreateContextMenuItem)},
    });
    // Stores the address of the table's data, so the table has to be a static built before it.
    static const ObjType kType{EnvironmentSlots::kName, kVtbl.data(), iid::kEnvironments.data(),
                               iid::kEnvironments.size()};
    return NewObject(kType, s, nullptr);
}

ComObj* NewController(Session& s) {
    using C = ControllerSlots;
    static const auto kVtbl = MakeVtable<C>({
        {C::kGetIsVisible, AsSlot(&GetIsVisible)},
        {C::kPutIsVisible, AsSlot(&PutIsVisible)},
        {C::kGetBounds, AsSlot(&GetBounds)},
        {C::kPutBounds, AsSlot(&PutBounds)},
        {C::kMoveFocus, AsSlot(&MoveFocus)},
        {C::kGetParentWindow, AsSlot(&GetParentWindow)},
        {C::kPutParentWindow, AsSlot(&PutParentWindow)},
        {C::kNotifyParentWindowPositionChanged, AsSlot(&NotifyParentWindowPositionChanged)},
        {C::kClose, AsSlot(&Close)},
        {C::kGetCoreWebView2, AsSlot(&GetCoreWebView2)},
        {C::kGetDefaultBackgroundColor, AsSlot(&GetDefaultBackgroundColor)},
        {C::kPutDefaultBackgroundColor, AsSlot(&PutDefaultBackgroundColor)},
    });
    // One table can serve both interfaces because the second extends the first and its methods
    // follow in later slots.
    static const GUID kIids[] = {iid::kController, iid::kController2};
    static const ObjType kType{C::kName, kVtbl.data(), kIids, 2};
    return NewObject(kType, s, nullptr);
}

// The methods are generated from kBoolSettings, so a setting's getter and setter both come from
// its row there.
ComObj* NewSettings(Session& s) {
    static const auto kVtbl = MakeVtable<SettingsSlots>(
        BoolSettingSlots(std::make_index_sequence<kBoolSettings.size()>{}));
    static const ObjType kType{SettingsSlots::kName, kVtbl.data(), iid::kSettings.data(),
                               iid::kSettings.size()};
    return NewObject(kType, s, nullptr);
}

// Keeps the data pointer rather than a copy, so the data must stay valid as long as the response
// can be used.
ComObj* NewResponse(Session& s, ResponseData* data) {
    using R = WebResourceResponseSlots;
    static const auto kVtbl = MakeVtable<R>({
        {R::kGetContent, AsSlot(&ResponseGetContent)},
        {R::kPutContent, AsSlot(&ResponsePutContent)},
        {R::kGetStatusCode, AsSlot(&ResponseGetStatusCode)},
        {R::kPutStatusCode, AsSlot(&ResponsePutStatusCode)},
        {R::kGetReasonPhrase, AsSlot(&ResponseGetReasonPhrase)},
        {R::kPutReasonPhrase, AsSlot(&ResponsePutReasonPhrase)},
    });
    static const ObjType kType{R::kName, kVtbl.data(), &iid::kWebResourceResponse, 1};
    return NewObject(kType, s, data);
}

// The request methods read their data back through an unchecked cast, so it must be a
// RequestedData that stays valid.
ComObj* NewRequest(Session& s, RequestedData* data) {
    using R = WebResourceRequestSlots;
    static const auto kVtbl = MakeVtable<R>({
        {R::kGetUri, AsSlot(&RequestGetUri)},
        {R::kGetMethod, AsSlot(&RequestGetMethod)},
        {R::kGetContent, AsSlot(&RequestGetContent)},
    });
    static const ObjType kType{R::kName, kVtbl.data(), &iid::kWebResourceRequest, 1};
    return NewObject(kType, s, data);
}

}  // namespace fake_webview2
