// The event argument objects the played page raises, and the context menu
// target.
#include "session.h"
#include "slots.h"

namespace fake_webview2 {
namespace {

// The cast is unchecked: T must be the type the object's factory below was given. A slot function
// may therefore be shared between two vtables only if both kinds of object carry the same data
// type, as UriGetUri is.
template <class T>
T& Data(ComObj* self) {
    return *static_cast<T*>(self->data);
}

// Hands an object to the client with a reference of its own, which the client must release; the
// one held in the event's data stays. A null object is a valid answer and gives S_OK with null in
// *out.
HRESULT OutObject(ComObj** out, ComObj* obj) {
    if (!out) return E_POINTER;
    *out = obj;
    if (obj) AddRefSlot(obj);
    return S_OK;
}

// ---- WebResourceRequested ----------------------------------------------------

HRESULT STDMETHODCALLTYPE RequestedGetRequest(ComObj* self, ComObj** out) {
    FAKE_ENTER(self, "get_Request");
    return OutObject(out, Data<RequestedData>(self).request);
}
HRESULT STDMETHODCALLTYPE RequestedGetResponse(ComObj* self, ComObj** out) {
    FAKE_ENTER(self, "get_Response");
    // A reference, because the lazily made response below is written back into the event's data.
    // After this call d.response is set even if the client never puts one.
    auto& d = Data<RequestedData>(self);
    // Until the client puts one, the runtime offers an empty response to fill in.
    if (!d.response) d.response = NewResponse(Of(self), new ResponseData{});
    // The stored response is handed out, so a second get_Response returns the same object and not
    // a fresh one.
    return OutObject(out, d.response);
}
// The response must be one of the fake's own objects, as its count is changed through AddRefSlot
// and ReleaseSlot directly and not through its vtable. Null clears the stored response, and the
// next get_Response then makes an empty one.
HRESULT STDMETHODCALLTYPE RequestedPutResponse(ComObj* self, ComObj* response) {
    FAKE_ENTER(self, "put_Response");
    auto& d = Data<RequestedData>(self);
    // The new one is referenced before the old one is released. When the client puts back the
    // response it got from get_Response, both are the same object, and releasing first could drop
    // its last reference.
    if (response) AddRefSlot(response);
    if (d.response) ReleaseSlot(d.response);
    d.response = response;
    return S_OK;
}
HRESULT STDMETHODCALLTYPE RequestedGetResourceContext(ComObj* self, int* out) {
    FAKE_ENTER(self, "get_ResourceContext");
    if (!out) return E_POINTER;
    *out = Data<RequestedData>(self).context;
    return S_OK;
}

// ---- WebMessageReceived --------------------------------------------------------

HRESULT STDMETHODCALLTYPE MessageGetSource(ComObj* self, LPWSTR* out) {
    FAKE_ENTER(self, "get_Source");
    return OutString(out, std::wstring_view(Data<MessageData>(self).source));
}
HRESULT STDMETHODCALLTYPE MessageGetJson(ComObj* self, LPWSTR* out) {
    FAKE_ENTER(self, "get_WebMessageAsJson");
    return OutString(out, std::wstring_view(Data<MessageData>(self).json));
}
HRESULT STDMETHODCALLTYPE MessageTryGetString(ComObj* self, LPWSTR* out) {
    FAKE_ENTER(self, "TryGetWebMessageAsString");
    // The text is a field apart from the JSON, and nothing here derives one from the other or
    // checks that the message was a string. Whoever fills MessageData has to keep the two in step.
    return OutString(out, std::wstring_view(Data<MessageData>(self).text));
}

// ---- NavigationStarting and NewWindowRequested ---------------------------------------

HRESULT STDMETHODCALLTYPE UriGetUri(ComObj* self, LPWSTR* out) {
    // Serves both the navigation and the new-window table, since both factories take a UriData.
    FAKE_ENTER(self, "get_Uri");
    return OutString(out, std::wstring_view(Data<UriData>(self).uri));
}
HRESULT STDMETHODCALLTYPE NavigationGetIsUserInitiated(ComObj* self, BOOL* out) {
    FAKE_ENTER(self, "get_IsUserInitiated");
    return OutBool(out, false);
}
HRESULT STDMETHODCALLTYPE NavigationGetIsRedirected(ComObj* self, BOOL* out) {
    FAKE_ENTER(self, "get_IsRedirected");
    return OutBool(out, false);
}
HRESULT STDMETHODCALLTYPE NavigationGetCancel(ComObj* self, BOOL* out) {
    FAKE_ENTER(self, "get_Cancel");
    // BOOL is an int and the setter stores it as given, so it is compared with FALSE: a client
    // that put 2 reads back true.
    return OutBool(out, Data<UriData>(self).flag != FALSE);
}
HRESULT STDMETHODCALLTYPE NavigationPutCancel(ComObj* self, BOOL cancel) {
    FAKE_ENTER(self, "put_Cancel");
    // Only recorded. The data belongs to whoever raised the event, who can read the decision there
    // after the handler returns. The same field means "cancel" for a navigation and "handled" for
    // a new window.
    Data<UriData>(self).flag = cancel;
    return S_OK;
}
HRESULT STDMETHODCALLTYPE NavigationGetId(ComObj* self, UINT64* out) {
    FAKE_ENTER(self, "get_NavigationId");
    if (!out) return E_POINTER;
    *out = Data<UriData>(self).navigation_id;
    return S_OK;
}
HRESULT STDMETHODCALLTYPE NewWindowPutHandled(ComObj* self, BOOL handled) {
    FAKE_ENTER(self, "put_Handled");
    Data<UriData>(self).flag = handled;
    return S_OK;
}
HRESULT STDMETHODCALLTYPE NewWindowGetHandled(ComObj* self, BOOL* out) {
    FAKE_ENTER(self, "get_Handled");
    return OutBool(out, Data<UriData>(self).flag != FALSE);
}
HRESULT STDMETHODCALLTYPE NewWindowGetIsUserInitiated(ComObj* self, BOOL* out) {
    FAKE_ENTER(self, "get_IsUserInitiated");
    // Unlike a navigation, which answers false, a new window is reported as the user's own doing.
    return OutBool(out, true);
}

// ---- ProcessFailed ----------------------------------------------------------------------

HRESULT STDMETHODCALLTYPE ProcessFailedGetKind(ComObj* self, int* out) {
    FAKE_ENTER(self, "get_ProcessFailedKind");
    if (!out) return E_POINTER;
    *out = Data<ProcessFailedData>(self).kind;
    return S_OK;
}

// ---- ContextMenuRequested and its target -------------------------------------------------

HRESULT STDMETHODCALLTYPE MenuGetItems(ComObj* self, ComObj** out) {
    FAKE_ENTER(self, "get_MenuItems");
    return OutObject(out, Data<ContextMenuData>(self).items);
}
HRESULT STDMETHODCALLTYPE MenuGetTarget(ComObj* self, ComObj** out) {
    FAKE_ENTER(self, "get_ContextMenuTarget");
    return OutObject(out, Data<ContextMenuData>(self).target);
}
HRESULT STDMETHODCALLTYPE MenuGetLocation(ComObj* self, POINT* out) {
    FAKE_ENTER(self, "get_Location");
    if (!out) return E_POINTER;
    *out = POINT{120, 80};
    return S_OK;
}
HRESULT STDMETHODCALLTYPE MenuPutHandled(ComObj* self, BOOL handled) {
    FAKE_ENTER(self, "put_Handled");
    Data<ContextMenuData>(self).handled = handled;
    return S_OK;
}
HRESULT STDMETHODCALLTYPE MenuGetHandled(ComObj* self, BOOL* out) {
    FAKE_ENTER(self, "get_Handled");
    return OutBool(out, Data<ContextMenuData>(self).handled != FALSE);
}

HRESULT STDMETHODCALLTYPE TargetGetKind(ComObj* self, int* out) {
    FAKE_ENTER(self, "get_Kind");
    if (!out) return E_POINTER;
    *out = Data<ContextMenuData>(self).selection ? 2 /* selected text */ : 0 /* page */;
    return S_OK;
}

// The target's plain properties: a flag, or a text that is the page's address,
// some selected text, or empty.
enum class Answer { kEditable, kSelection, kTrue, kFalse, kPageUri, kSelectionText, kEmpty };

// Instantiated once per slot, although several slots share an answer, so that each call is entered
// under the method name the slot table gives for that slot.
template <Answer A, int Slot>
HRESULT STDMETHODCALLTYPE TargetBoolAt(ComObj* self, BOOL* out) {
    FAKE_ENTER(self, ContextMenuTargetSlots::kMethods[Slot]);
    const auto& d = Data<ContextMenuData>(self);
    // kFalse has no branch of its own: it reaches the last comparison, which is true for kTrue
    // alone. An answer meant for texts would also come out as false here, without a compile error.
    bool value = A == Answer::kEditable    ? d.editable
                 : A == Answer::kSelection ? d.selection
                                           : A == Answer::kTrue;
    return OutBool(out, value);
}

template <Answer A, int Slot>
HRESULT STDMETHODCALLTYPE TargetTextAt(ComObj* self, LPWSTR* out) {
    FAKE_ENTER(self, ContextMenuTargetSlots::kMethods[Slot]);
    const auto& d = Data<ContextMenuData>(self);
    // The selected text is given only while the selection flag is set, so it agrees with
    // get_HasSelection. kEmpty, and kSelectionText without a selection, both end in the empty
    // string.
    std::wstring text = A == Answer::kPageUri ? d.page_uri
                        : A == Answer::kSelectionText && d.selection
                            ? std::wstring(L"selected text")
                            : std::wstring();
    // The text is a local, so the view passed on is valid only during this call.
    return OutString(out, std::wstring_view(text));
}

// Works on the same ContextMenuData as the event itself, so kind, selection flag and selected text
// all follow from one field. The frame's address is answered with the page's, in keeping with the
// main-frame property being true.
ComObj* NewContextMenuTarget(Session& s, ContextMenuData* data) {
    using T = ContextMenuTargetSlots;
    // Built on the first call and kept for good: kType points into this array and every object
    // points at both, so neither may become a plain local.
    static const auto kVtbl = MakeVtable<T>({
        {T::kGetKind, AsSlot(&TargetGetKind)},
        {T::kGetIsEditable, AsSlot(&TargetBoolAt<Answer::kEditable, T::kGetIsEditable>)},
        {T::kGetIsRequestedForMainFrame,
         AsSlot(&TargetBoolAt<Answer::kTrue, T::kGetIsRequestedForMainFrame>)},
        {T::kGetPageUri, AsSlot(&TargetTextAt<Answer::kPageUri, T::kGetPageUri>)},
        {T::kGetFrameUri, AsSlot(&TargetTextAt<Answer::kPageUri, T::kGetFrameUri>)},
        {T::kGetHasLinkUri, AsSlot(&TargetBoolAt<Answer::kFalse, T::kGetHasLinkUri>)},
        {T::kGetLinkUri, AsSlot(&TargetTextAt<Answer::kEmpty, T::kGetLinkUri>)},
        {T::kGetHasLinkText, AsSlot(&TargetBoolAt<Answer::kFalse, T::kGetHasLinkText>)},
        {T::kGetLinkText, AsSlot(&TargetTextAt<Answer::kEmpty, T::kGetLinkText>)},
        {T::kGetHasSourceUri, AsSlot(&TargetBoolAt<Answer::kFalse, T::kGetHasSourceUri>)},
        {T::kGetSourceUri, AsSlot(&TargetTextAt<Answer::kEmpty, T::kGetSourceUri>)},
        {T::kGetHasSelection, AsSlot(&TargetBoolAt<Answer::kSelection, T::kGetHasSelection>)},
        {T::kGetSelectionText, AsSlot(&TargetTextAt<Answer::kSelectionText, T::kGetSelectionText>)},
    });
    // The 1 is the length of the IID list; the address of a single GUID serves as a list of one.
    static const ObjType kType{T::kName, kVtbl.data(), &iid::kContextMenuTarget, 1};
    return NewObject(kType, s, data);
}

}  // namespace

// The object keeps the data pointer and reads it on each call, so the data must be heap-allocated
// or otherwise outlive every reference the client may hold.
ComObj* NewWebResourceRequested(Session& s, RequestedData* data) {
    using A = WebResourceRequestedArgsSlots;
    static const auto kVtbl = MakeVtable<A>({
        {A::kGetRequest, AsSlot(&RequestedGetRequest)},
        {A::kGetResponse, AsSlot(&RequestedGetResponse)},
        {A::kPutResponse, AsSlot(&RequestedPutResponse)},
        {A::kGetResourceContext, AsSlot(&RequestedGetResourceContext)},
    });
    static const ObjType kType{A::kName, kVtbl.data(), &iid::kWebResourceRequestedArgs, 1};
    // Made once per event and kept in the data, so each get_Request returns the same object. The
    // request works on this same RequestedData.
    data->request = NewRequest(s, data);
    return NewObject(kType, s, data);
}

// All three getters read the data unchanged, so source, JSON and text must be filled in before the
// client's handler runs.
ComObj* NewWebMessageReceived(Session& s, MessageData* data) {
    using A = WebMessageReceivedArgsSlots;
    static const auto kVtbl = MakeVtable<A>({
        {A::kGetSource, AsSlot(&MessageGetSource)},
        {A::kGetWebMessageAsJson, AsSlot(&MessageGetJson)},
        {A::kTryGetWebMessageAsString, AsSlot(&MessageTryGetString)},
    });
    static const ObjType kType{A::kName, kVtbl.data(), &iid::kWebMessageReceivedArgs, 1};
    return NewObject(kType, s, data);
}

ComObj* NewNavigationStarting(Session& s, UriData* data) {
    using A = NavigationStartingArgsSlots;
    static const auto kVtbl = MakeVtable<A>({
        {A::kGetUri, AsSlot(&UriGetUri)},
        {A::kGetIsUserInitiated, AsSlot(&NavigationGetIsUserInitiated)},
        {A::kGetIsRedirected, AsSlot(&NavigationGetIsRedirected)},
        {A::kGetCancel, AsSlot(&NavigationGetCancel)},
        {A::kPutCancel, AsSlot(&NavigationPutCancel)},
        {A::kGetNavigationId, AsSlot(&NavigationGetId)},
    });
    static const ObjType kType{A::kName, kVtbl.data(), &iid::kNavigationStartingArgs, 1};
    return NewObject(kType, s, data);
}

// Takes the same data type as a navigation, but this table has no slot for navigation_id, so
// setting that has no effect here.
ComObj* NewNewWindowRequested(Session& s, UriData* data) {
    using A = NewWindowRequestedArgsSlots;
    static const auto kVtbl = MakeVtable<A>({
        {A::kGetUri, AsSlot(&UriGetUri)},
        {A::kPutHandled, AsSlot(&NewWindowPutHandled)},
        {A::kGetHandled, AsSlot(&NewWindowGetHandled)},
        {A::kGetIsUserInitiated, AsSlot(&NewWindowGetIsUserInitiated)},
    });
    static const ObjType kType{A::kName, kVtbl.data(), &iid::kNewWindowRequestedArgs, 1};
    return NewObject(kType, s, data);
}

ComObj* NewProcessFailed(Session& s, ProcessFailedData* data) {
    using A = ProcessFailedArgsSlots;
    static const auto kVtbl =
        MakeVtable<A>({{A::kGetProcessFailedKind, AsSlot(&ProcessFailedGetKind)}});
    static const ObjType kType{A::kName, kVtbl.data(), &iid::kProcessFailedArgs, 1};
    return NewObject(kType, s, data);
}

// Needs a fresh ContextMenuData for each event: the target and the menu items are stored in it,
// and a second call with the same data would overwrite those of the first.
ComObj* NewContextMenuRequested(Session& s, ContextMenuData* data) {
    using A = ContextMenuRequestedArgsSlots;
    static const auto kVtbl = MakeVtable<A>({
        {A::kGetMenuItems, AsSlot(&MenuGetItems)},
        {A::kGetContextMenuTarget, AsSlot(&MenuGetTarget)},
        {A::kGetLocation, AsSlot(&MenuGetLocation)},
        {A::kPutHandled, AsSlot(&MenuPutHandled)},
        {A::kGetHandled, AsSlot(&MenuGetHandled)},
    });
    static const ObjType kType{A::kName, kVtbl.data(), &iid::kContextMenuRequestedArgs, 1};
    // The target is given the data itself and not a copy, so a later change to the flags shows in
    // both objects.
    data->target = NewContextMenuTarget(s, data);
    // The menu is built from the editable flag as it stands now; unlike the target's answers, it
    // is not told about the selection.
    data->items = NewDefaultMenu(s, data->editable);
    return NewObject(kType, s, data);
}

}  // namespace fake_webview2
