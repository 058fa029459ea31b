// Our declarations of the WebView2 COM interfaces the window calls, laid out
// from Microsoft's published interface metadata (WebView2.idl): the vtable
// slot of each method, counting IUnknown as slots 0-2, and each interface's
// IID. Methods we never call before the last one we do are placeholders that
// keep the slots in place. No SDK header or loader library is used.
#pragma once

#include <objidl.h>
#include <unknwn.h>
#include <windows.h>

#include <cstdint>

// The slot tables are laid out by hand, one vtable row per line.
// Names as Microsoft publishes them.
// NOLINTBEGIN(readability-identifier-naming)
// clang-format off
namespace tarnholt::shell::win32::wv2 {

// Written by the add_ methods through a pointer, so its size must stay 64 bits. It identifies the
// registration to the matching remove method; those methods are placeholders here.
struct EventRegistrationToken {
    int64_t value;
};
// Passed by value to put_DefaultBackgroundColor, so the size and the order of the bytes are part
// of the call.
struct Color {
    BYTE A, R, G, B;
};

// Enumerations travel as 32-bit integers.
inline constexpr int32_t kWebResourceContextAll = 0;
// Tells MoveFocus that the host gives the focus itself, not that the user tabbed into the view.
inline constexpr int32_t kMoveFocusReasonProgrammatic = 0;
// Used both ways: compared with what get_Kind reports and passed to CreateContextMenuItem.
inline constexpr int32_t kContextMenuItemKindCommand = 0;
inline constexpr int32_t kContextMenuItemKindSeparator = 3;
// The gravest kind: the views of that browser process are gone with it, so Reload cannot help and
// a new controller is needed.
inline constexpr int32_t kProcessFailedKindBrowserProcessExited = 0;

// Takes the parts in the order of the written form: the first three groups whole, then the last
// two groups byte by byte. ICoreWebView2Settings below thus reads
// e562e4f0-d7fa-43ac-8d71-c05150499f00. Being constexpr, it lets each kIid be a compile-time
// constant inside its interface.
constexpr IID iid(unsigned long a, unsigned short b, unsigned short c, unsigned char d0, unsigned char d1,
                  unsigned char d2, unsigned char d3, unsigned char d4, unsigned char d5, unsigned char d6,
                  unsigned char d7) {
    return IID{a, b, c, {d0, d1, d2, d3, d4, d5, d6, d7}};
}

// Fills the slots of methods we do not call; never invoked.
#define TARNHOLT_WV2_UNUSED(n) virtual HRESULT STDMETHODCALLTYPE unused##n() = 0;

// The handlers and event arguments name these in pointers before they are defined further down.
struct ICoreWebView2;
struct ICoreWebView2Controller;
struct ICoreWebView2Environment;
// Passed from CreateWebResourceResponse to put_Response without a call on it, so the IUnknown
// slots are enough.
struct ICoreWebView2WebResourceResponse : IUnknown {};

// Each setter follows its getter in the table, so the placeholder right before a named setter is
// the getter of the same property. The declaration stops at slot 18, and the derived interface
// carries on from there.
struct ICoreWebView2Settings : IUnknown {
    // ComPtr::As asks for an interface by this member, so a type without a kIid cannot be reached
    // that way.
    static constexpr IID kIid = iid(0xe562e4f0, 0xd7fa, 0x43ac, 0x8d, 0x71, 0xc0, 0x51, 0x50, 0x49, 0x9f, 0x00);
    TARNHOLT_WV2_UNUSED(3) TARNHOLT_WV2_UNUSED(4) TARNHOLT_WV2_UNUSED(5) TARNHOLT_WV2_UNUSED(6)
    TARNHOLT_WV2_UNUSED(7) TARNHOLT_WV2_UNUSED(8) TARNHOLT_WV2_UNUSED(9)
    virtual HRESULT STDMETHODCALLTYPE put_IsStatusBarEnabled(BOOL enabled) = 0;  // 10
    TARNHOLT_WV2_UNUSED(11)
    virtual HRESULT STDMETHODCALLTYPE put_AreDevToolsEnabled(BOOL enabled) = 0;  // 12
    TARNHOLT_WV2_UNUSED(13)
    virtual HRESULT STDMETHODCALLTYPE put_AreDefaultContextMenusEnabled(BOOL enabled) = 0;  // 14
    TARNHOLT_WV2_UNUSED(15) TARNHOLT_WV2_UNUSED(16) TARNHOLT_WV2_UNUSED(17)
    virtual HRESULT STDMETHODCALLTYPE put_IsZoomControlEnabled(BOOL enabled) = 0;  // 18
};

// A later interface of the same settings object, reached by QueryInterface. An older runtime does
// not know it, so a caller must be ready for an empty pointer.
struct ICoreWebView2Settings3 : ICoreWebView2Settings {
    static constexpr IID kIid = iid(0xfdb5ab74, 0xaf33, 0x4854, 0x84, 0xf0, 0x0a, 0x63, 0x1d, 0xeb, 0x5e, 0xba);
    // The numbers go on from the base's last slot, 18. A number repeated from the base would
    // override that placeholder instead of adding a slot, and every later method would then sit
    // too early in the table.
    TARNHOLT_WV2_UNUSED(19) TARNHOLT_WV2_UNUSED(20) TARNHOLT_WV2_UNUSED(21) TARNHOLT_WV2_UNUSED(22)
    TARNHOLT_WV2_UNUSED(23)
    virtual HRESULT STDMETHODCALLTYPE put_AreBrowserAcceleratorKeysEnabled(BOOL enabled) = 0;  // 24
};

// Has no kIid because it arrives as an out parameter of get_Request and needs no QueryInterface.
// The same holds for the event arguments below, which arrive through Invoke.
struct ICoreWebView2WebResourceRequest : IUnknown {
    // The string is allocated for the caller, who frees it with CoTaskMemFree; this goes for each
    // LPWSTR* out parameter in these interfaces.
    virtual HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) = 0;  // 3
};

// A request whose response is left unset goes on as it would without the handler.
struct ICoreWebView2WebResourceRequestedEventArgs : IUnknown {
    // Hands out a reference that the caller must release, which ComPtr::Put arranges.
    virtual HRESULT STDMETHODCALLTYPE get_Request(ICoreWebView2WebResourceRequest** request) = 0;  // 3
    TARNHOLT_WV2_UNUSED(4)
    virtual HRESULT STDMETHODCALLTYPE put_Response(ICoreWebView2WebResourceResponse* response) = 0;  // 5
};

// The source is the address of the document that posted the message, so a handler can tell its own
// page from another before it acts on the text.
struct ICoreWebView2WebMessageReceivedEventArgs : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* source) = 0;  // 3
    // The method after this slot fails when the page posted something other than a string, so its
    // result must be checked before the pointer is used.
    TARNHOLT_WV2_UNUSED(4)
    virtual HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR* message) = 0;  // 5
};

// The event comes before the navigation happens, so a cancel set inside the handler keeps the
// current page in place.
struct ICoreWebView2NavigationStartingEventArgs : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) = 0;  // 3
    TARNHOLT_WV2_UNUSED(4) TARNHOLT_WV2_UNUSED(5) TARNHOLT_WV2_UNUSED(6) TARNHOLT_WV2_UNUSED(7)
    virtual HRESULT STDMETHODCALLTYPE put_Cancel(BOOL cancel) = 0;  // 8
};

// Setting handled without supplying a window keeps the runtime from opening a popup of its own;
// the handler can still use the address, for example to open it elsewhere.
struct ICoreWebView2NewWindowRequestedEventArgs : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) = 0;  // 3
    TARNHOLT_WV2_UNUSED(4) TARNHOLT_WV2_UNUSED(5)
    virtual HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) = 0;  // 6
};

// Describes the spot the menu was asked for. Both answers are written as a four-byte BOOL, so a
// C++ bool must not be passed for either.
struct ICoreWebView2ContextMenuTarget : IUnknown {
    TARNHOLT_WV2_UNUSED(3)
    virtual HRESULT STDMETHODCALLTYPE get_IsEditable(BOOL* editable) = 0;  // 4
    TARNHOLT_WV2_UNUSED(5) TARNHOLT_WV2_UNUSED(6) TARNHOLT_WV2_UNUSED(7) TARNHOLT_WV2_UNUSED(8)
    TARNHOLT_WV2_UNUSED(9) TARNHOLT_WV2_UNUSED(10) TARNHOLT_WV2_UNUSED(11) TARNHOLT_WV2_UNUSED(12)
    TARNHOLT_WV2_UNUSED(13)
    virtual HRESULT STDMETHODCALLTYPE get_HasSelection(BOOL* hasSelection) = 0;  // 14
};

// The item and its handler name each other, so one of them has to be declared ahead.
struct ICoreWebView2ContextMenuItem;
// The event has no arguments of its own, hence the plain IUnknown. Invoke still takes two
// parameters, the shape that the ComHandler specialization matches.
struct ICustomItemSelectedHandler : IUnknown {
    static constexpr IID kIid = iid(0x49e1d0bc, 0xfe9e, 0x4481, 0xb7, 0xc2, 0x32, 0x32, 0x4a, 0xa2, 0x19, 0x98);
    virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2ContextMenuItem* sender, IUnknown* args) = 0;
};

// Stands both for the runtime's own items and for those made by CreateContextMenuItem; the
// selection event and the enabled state are for the latter.
struct ICoreWebView2ContextMenuItem : IUnknown {
    static constexpr IID kIid = iid(0x7aed49e3, 0xa93f, 0x497a, 0x81, 0x1c, 0x74, 0x9c, 0x6b, 0x6b, 0x6c, 0x65);
    // The name is a fixed identifier rather than the label on screen, which is why Keeps can
    // compare it whatever the display language.
    virtual HRESULT STDMETHODCALLTYPE get_Name(LPWSTR* name) = 0;  // 3
    TARNHOLT_WV2_UNUSED(4) TARNHOLT_WV2_UNUSED(5) TARNHOLT_WV2_UNUSED(6) TARNHOLT_WV2_UNUSED(7)
    virtual HRESULT STDMETHODCALLTYPE get_Kind(int32_t* kind) = 0;        // 8
    // NarrowContextMenu calls this on the copy command it has made itself, before inserting it.
    virtual HRESULT STDMETHODCALLTYPE put_IsEnabled(BOOL enabled) = 0;  // 9
    TARNHOLT_WV2_UNUSED(10) TARNHOLT_WV2_UNUSED(11) TARNHOLT_WV2_UNUSED(12) TARNHOLT_WV2_UNUSED(13)
    virtual HRESULT STDMETHODCALLTYPE add_CustomItemSelected(ICustomItemSelectedHandler* handler,
                                                             EventRegistrationToken* token) = 0;  // 14
};

// The list behind the menu about to open: removals and insertions change what is shown. Indexes
// count from zero and shift with each change, so a position found earlier must not be used after
// one.
struct ICoreWebView2ContextMenuItemCollection : IUnknown {
    static constexpr IID kIid = iid(0xf562a2f5, 0xc415, 0x45cf, 0xb9, 0x09, 0xd4, 0xb7, 0xc1, 0xe2, 0x76, 0xd3);
    virtual HRESULT STDMETHODCALLTYPE get_Count(UINT32* count) = 0;                                       // 3
    // The item comes with a reference for the caller to release.
    virtual HRESULT STDMETHODCALLTYPE GetValueAtIndex(UINT32 index, ICoreWebView2ContextMenuItem** item) = 0;  // 4
    virtual HRESULT STDMETHODCALLTYPE RemoveValueAtIndex(UINT32 index) = 0;                               // 5
    // The new item takes the given index and the rest move down. NarrowContextMenu may pass an
    // index equal to the count, when copy is the last item.
    virtual HRESULT STDMETHODCALLTYPE InsertValueAtIndex(UINT32 index, ICoreWebView2ContextMenuItem* item) = 0;  // 6
};

// Changes to the items count for this one opening of the menu; the next request brings a fresh
// list.
struct ICoreWebView2ContextMenuRequestedEventArgs : IUnknown {
    // Gives the collection itself, so edits need no call to store it back.
    virtual HRESULT STDMETHODCALLTYPE get_MenuItems(ICoreWebView2ContextMenuItemCollection** items) = 0;  // 3
    virtual HRESULT STDMETHODCALLTYPE get_ContextMenuTarget(ICoreWebView2ContextMenuTarget** target) = 0;  // 4
    TARNHOLT_WV2_UNUSED(5) TARNHOLT_WV2_UNUSED(6) TARNHOLT_WV2_UNUSED(7)
    virtual HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) = 0;  // 8
};

// Says which process ended, so a handler can tell a lost page, which a reload may bring back, from
// a lost browser.
struct ICoreWebView2ProcessFailedEventArgs : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE get_ProcessFailedKind(int32_t* kind) = 0;  // 3
};

// The handlers we implement: one Invoke at slot 3 each.
struct IEnvironmentCompletedHandler : IUnknown {
    // ComHandler::QueryInterface compares against this value; a wrong digit would make it answer
    // E_NOINTERFACE when the runtime asks for the handler.
    static constexpr IID kIid = iid(0x4e8a3389, 0xc9d8, 0x4bd2, 0xb6, 0xb5, 0x12, 0x4f, 0xee, 0x6c, 0xc1, 0x4d);
    // The result must be checked first, as the environment is not usable on failure. The pointer
    // is lent for the call: to keep it, the handler has to add a reference.
    virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT result, ICoreWebView2Environment* environment) = 0;
};
// Delivers the outcome of CreateCoreWebView2Controller. Like the other callbacks it comes on the
// thread that made the view, which must therefore keep pumping messages.
struct IControllerCompletedHandler : IUnknown {
    static constexpr IID kIid = iid(0x6c4819f3, 0xc9b7, 0x4260, 0x81, 0x27, 0xc9, 0xf5, 0xbd, 0xe7, 0xf6, 0x8c);
    // As with the environment, a failed result comes without a usable controller, and keeping the
    // controller takes a reference of its own.
    virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT result, ICoreWebView2Controller* controller) = 0;
};
// Receives what the page sends with window.chrome.webview.postMessage.
struct IWebMessageReceivedHandler : IUnknown {
    static constexpr IID kIid = iid(0x57213f19, 0x00e6, 0x49fa, 0x8e, 0x07, 0x89, 0x8e, 0xa0, 0x1e, 0xcb, 0xd2);
    virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender, ICoreWebView2WebMessageReceivedEventArgs* args) = 0;
};
// Called for requests that match a filter added with AddWebResourceRequestedFilter; with no filter
// it stays silent.
struct IWebResourceRequestedHandler : IUnknown {
    static constexpr IID kIid = iid(0xab00b74c, 0x15f1, 0x4646, 0x80, 0xe8, 0xe7, 0x63, 0x41, 0xd2, 0x5d, 0x71);
    virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender,
                                             ICoreWebView2WebResourceRequestedEventArgs* args) = 0;
};
// Runs for redirects as well as for first requests, so one navigation may call it more than once.
struct INavigationStartingHandler : IUnknown {
    static constexpr IID kIid = iid(0x9adbe429, 0xf36d, 0x432b, 0x9d, 0xdc, 0xf8, 0x88, 0x1f, 0xbd, 0x76, 0xe3);
    virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender, ICoreWebView2NavigationStartingEventArgs* args) = 0;
};
// Covers window.open and links that ask for a new window, which do not raise a navigation in this
// view.
struct INewWindowRequestedHandler : IUnknown {
    static constexpr IID kIid = iid(0xd4c185fe, 0xc81c, 0x4989, 0x97, 0xaf, 0x2d, 0x3f, 0xa7, 0xab, 0x56, 0x51);
    virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender, ICoreWebView2NewWindowRequestedEventArgs* args) = 0;
};
// Registered through ICoreWebView2_11, so a runtime without that interface cannot call it. Its
// arguments are what NarrowContextMenu works on.
struct IContextMenuRequestedHandler : IUnknown {
    static constexpr IID kIid = iid(0x04d3fe1d, 0xab87, 0x42fb, 0xa8, 0x98, 0xda, 0x24, 0x1d, 0x35, 0xb6, 0x3c);
    virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender,
                                             ICoreWebView2ContextMenuRequestedEventArgs* args) = 0;
};
// Also reports processes whose loss the view survives, so the kind has to be read before anything
// is rebuilt.
struct IProcessFailedHandler : IUnknown {
    static constexpr IID kIid = iid(0x79e0aea4, 0x990b, 0x42d9, 0xaa, 0x1d, 0x0f, 0xcc, 0x2e, 0x5b, 0xc7, 0xf1);
    virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender, ICoreWebView2ProcessFailedEventArgs* args) = 0;
};

// The view itself. Its slots must be complete down to the last one, 60, because ICoreWebView2_11
// continues the same table.
struct ICoreWebView2 : IUnknown {
    static constexpr IID kIid = iid(0x76eceacb, 0x0462, 0x4d94, 0xac, 0x83, 0x42, 0x3a, 0x67, 0x93, 0x77, 0x5e);
    // Settings changed through this object take effect at the next navigation, so they belong
    // before the first Navigate.
    virtual HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** settings) = 0;  // 3
    TARNHOLT_WV2_UNUSED(4)
    virtual HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) = 0;  // 5
    // The placeholder runs of this table can be checked by their ends: the number after a run is
    // the slot noted beside the next named method, as here 6 and then 7.
    TARNHOLT_WV2_UNUSED(6)
    virtual HRESULT STDMETHODCALLTYPE add_NavigationStarting(INavigationStartingHandler* handler,
                                                             EventRegistrationToken* token) = 0;  // 7
    TARNHOLT_WV2_UNUSED(8) TARNHOLT_WV2_UNUSED(9) TARNHOLT_WV2_UNUSED(10) TARNHOLT_WV2_UNUSED(11)
    TARNHOLT_WV2_UNUSED(12) TARNHOLT_WV2_UNUSED(13) TARNHOLT_WV2_UNUSED(14) TARNHOLT_WV2_UNUSED(15)
    TARNHOLT_WV2_UNUSED(16) TARNHOLT_WV2_UNUSED(17) TARNHOLT_WV2_UNUSED(18) TARNHOLT_WV2_UNUSED(19)
    TARNHOLT_WV2_UNUSED(20) TARNHOLT_WV2_UNUSED(21) TARNHOLT_WV2_UNUSED(22) TARNHOLT_WV2_UNUSED(23)
    TARNHOLT_WV2_UNUSED(24)
    virtual HRESULT STDMETHODCALLTYPE add_ProcessFailed(IProcessFailedHandler* handler,
                                                        EventRegistrationToken* token) = 0;  // 25
    // The method after this slot registers a script that runs in each new document before the
    // page's own scripts. It affects later navigations, not the document already loaded.
    TARNHOLT_WV2_UNUSED(26)
    virtual HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(LPCWSTR script,
                                                                          IUnknown* completedHandler) = 0;  // 27
    // Completion handlers nobody listens to are typed as IUnknown, which saves declaring their
    // interfaces; the select-all command passes null to ExecuteScript.
    TARNHOLT_WV2_UNUSED(28)
    virtual HRESULT STDMETHODCALLTYPE ExecuteScript(LPCWSTR script, IUnknown* completedHandler) = 0;  // 29
    TARNHOLT_WV2_UNUSED(30)
    virtual HRESULT STDMETHODCALLTYPE Reload() = 0;                               // 31
    // The text must be valid JSON or the call fails. The page receives it as a parsed value, not
    // as a string.
    virtual HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR json) = 0;     // 32
    TARNHOLT_WV2_UNUSED(33)
    virtual HRESULT STDMETHODCALLTYPE add_WebMessageReceived(IWebMessageReceivedHandler* handler,
                                                             EventRegistrationToken* token) = 0;  // 34
    TARNHOLT_WV2_UNUSED(35) TARNHOLT_WV2_UNUSED(36) TARNHOLT_WV2_UNUSED(37) TARNHOLT_WV2_UNUSED(38)
    TARNHOLT_WV2_UNUSED(39) TARNHOLT_WV2_UNUSED(40) TARNHOLT_WV2_UNUSED(41) TARNHOLT_WV2_UNUSED(42)
    TARNHOLT_WV2_UNUSED(43)
    virtual HRESULT STDMETHODCALLTYPE add_NewWindowRequested(INewWindowRequestedHandler* handler,
                                                             EventRegistrationToken* token) = 0;  // 44
    // Slots 45 to 54 lead up to the request event; its handler and the filter at slot 57 are
    // needed together.
    TARNHOLT_WV2_UNUSED(45) TARNHOLT_WV2_UNUSED(46) TARNHOLT_WV2_UNUSED(47) TARNHOLT_WV2_UNUSED(48)
    TARNHOLT_WV2_UNUSED(49) TARNHOLT_WV2_UNUSED(50) TARNHOLT_WV2_UNUSED(51) TARNHOLT_WV2_UNUSED(52)
    TARNHOLT_WV2_UNUSED(53) TARNHOLT_WV2_UNUSED(54)
    virtual HRESULT STDMETHODCALLTYPE add_WebResourceRequested(IWebResourceRequestedHandler* handler,
                                                               EventRegistrationToken* token) = 0;  // 55
    // The filter's address may hold wildcards, and its context narrows the match by kind of
    // resource; kWebResourceContextAll leaves that open.
    TARNHOLT_WV2_UNUSED(56)
    virtual HRESULT STDMETHODCALLTYPE AddWebResourceRequestedFilter(LPCWSTR uri, int32_t context) = 0;  // 57
    // No named method follows here, yet these three must stay: without them the derived interface
    // would start at slot 58 instead of 61 and its event would be registered through the wrong
    // entry.
    TARNHOLT_WV2_UNUSED(58) TARNHOLT_WV2_UNUSED(59) TARNHOLT_WV2_UNUSED(60)
};

// ICoreWebView2_2 ... _10 add 7, 5, 4, 2, 1, 1, 7, 9 and 2 methods: slots 61-98.
struct ICoreWebView2_11 : ICoreWebView2 {
    // Asking for this IID is also the test whether the installed runtime has the context menu
    // event.
    static constexpr IID kIid = iid(0x0be78e56, 0xc193, 0x4051, 0xb9, 0x43, 0x23, 0xb4, 0x60, 0xc0, 0x8b, 0xdb);
    // The nine counts above add up to 38, and 61 + 38 - 1 = 98. Slot 99 is the first method of
    // this interface itself, which puts the event at 100.
    TARNHOLT_WV2_UNUSED(61) TARNHOLT_WV2_UNUSED(62) TARNHOLT_WV2_UNUSED(63) TARNHOLT_WV2_UNUSED(64)
    TARNHOLT_WV2_UNUSED(65) TARNHOLT_WV2_UNUSED(66) TARNHOLT_WV2_UNUSED(67) TARNHOLT_WV2_UNUSED(68)
    TARNHOLT_WV2_UNUSED(69) TARNHOLT_WV2_UNUSED(70) TARNHOLT_WV2_UNUSED(71) TARNHOLT_WV2_UNUSED(72)
    TARNHOLT_WV2_UNUSED(73) TARNHOLT_WV2_UNUSED(74) TARNHOLT_WV2_UNUSED(75) TARNHOLT_WV2_UNUSED(76)
    TARNHOLT_WV2_UNUSED(77) TARNHOLT_WV2_UNUSED(78) TARNHOLT_WV2_UNUSED(79) TARNHOLT_WV2_UNUSED(80)
    TARNHOLT_WV2_UNUSED(81) TARNHOLT_WV2_UNUSED(82) TARNHOLT_WV2_UNUSED(83) TARNHOLT_WV2_UNUSED(84)
    TARNHOLT_WV2_UNUSED(85) TARNHOLT_WV2_UNUSED(86) TARNHOLT_WV2_UNUSED(87) TARNHOLT_WV2_UNUSED(88)
    TARNHOLT_WV2_UNUSED(89) TARNHOLT_WV2_UNUSED(90) TARNHOLT_WV2_UNUSED(91) TARNHOLT_WV2_UNUSED(92)
    TARNHOLT_WV2_UNUSED(93) TARNHOLT_WV2_UNUSED(94) TARNHOLT_WV2_UNUSED(95) TARNHOLT_WV2_UNUSED(96)
    TARNHOLT_WV2_UNUSED(97) TARNHOLT_WV2_UNUSED(98) TARNHOLT_WV2_UNUSED(99)
    virtual HRESULT STDMETHODCALLTYPE add_ContextMenuRequested(IContextMenuRequestedHandler* handler,
                                                               EventRegistrationToken* token) = 0;  // 100
};

// Ties the view to its parent window: visibility, bounds, focus and lifetime are handled here,
// content in ICoreWebView2.
struct ICoreWebView2Controller : IUnknown {
    static constexpr IID kIid = iid(0x4d00c0d1, 0x9434, 0x4eb6, 0x80, 0x78, 0x86, 0x97, 0xa5, 0x60, 0x33, 0x4f);
    TARNHOLT_WV2_UNUSED(3)
    virtual HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL visible) = 0;  // 4
    // The bounds set after this slot are in the parent's client coordinates and do not follow its
    // size, so they have to be set again when the window is resized.
    TARNHOLT_WV2_UNUSED(5)
    virtual HRESULT STDMETHODCALLTYPE put_Bounds(RECT bounds) = 0;  // 6
    TARNHOLT_WV2_UNUSED(7) TARNHOLT_WV2_UNUSED(8) TARNHOLT_WV2_UNUSED(9) TARNHOLT_WV2_UNUSED(10)
    TARNHOLT_WV2_UNUSED(11)
    virtual HRESULT STDMETHODCALLTYPE MoveFocus(int32_t reason) = 0;  // 12
    // Leads up to Close, which shuts the view down; dropping the last reference is not a
    // dependable substitute, and calls on the view fail afterwards.
    TARNHOLT_WV2_UNUSED(13) TARNHOLT_WV2_UNUSED(14) TARNHOLT_WV2_UNUSED(15) TARNHOLT_WV2_UNUSED(16)
    TARNHOLT_WV2_UNUSED(17) TARNHOLT_WV2_UNUSED(18) TARNHOLT_WV2_UNUSED(19) TARNHOLT_WV2_UNUSED(20)
    TARNHOLT_WV2_UNUSED(21) TARNHOLT_WV2_UNUSED(22) TARNHOLT_WV2_UNUSED(23)
    virtual HRESULT STDMETHODCALLTYPE Close() = 0;                                     // 24
    // The way from the controller to the view it hosts; the returned reference is the caller's to
    // release.
    virtual HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** webView) = 0;  // 25
};

// Continues directly after slot 25 of the base. It is optional as well: a runtime without it keeps
// its default background.
struct ICoreWebView2Controller2 : ICoreWebView2Controller {
    static constexpr IID kIid = iid(0xc979903e, 0xd4ca, 0x4228, 0x92, 0xeb, 0x47, 0xee, 0x3f, 0xa9, 0x6e, 0xab);
    TARNHOLT_WV2_UNUSED(26)
    virtual HRESULT STDMETHODCALLTYPE put_DefaultBackgroundColor(Color color) = 0;  // 27
};

// The factory for controllers, responses and, in its later form, menu items. It is declared down
// to slot 4, so the derived interface has to supply the rest.
struct ICoreWebView2Environment : IUnknown {
    static constexpr IID kIid = iid(0xb96d755e, 0x0319, 0x4e92, 0xa2, 0x96, 0x23, 0x43, 0x6f, 0x46, 0xa1, 0xfc);
    // Returns before the controller exists. A success code here means only that the work has
    // begun; the handler gets the real result.
    virtual HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(HWND parent,
                                                                   IControllerCompletedHandler* handler) = 0;  // 3
    // The body is read from the stream, and the headers are one string with a line break between
    // entries. The response takes effect once it is given to put_Response.
    virtual HRESULT STDMETHODCALLTYPE CreateWebResourceResponse(IStream* content, int statusCode, LPCWSTR reason,
                                                                LPCWSTR headers,
                                                                ICoreWebView2WebResourceResponse** response) = 0;  // 4
};

// Environment2 ... Environment8 add 1, 2, 1, 2, 1, 1 and 3 methods: slots 8-18.
struct ICoreWebView2Environment9 : ICoreWebView2Environment {
    // When a runtime lacks this interface, the pointer to it stays empty, and NewCommand then
    // makes no items.
    static constexpr IID kIid = iid(0xf06f41bf, 0x4b5a, 0x49d8, 0xb9, 0xf6, 0xfa, 0x16, 0xcd, 0x29, 0xf2, 0x74);
    // Slots 5 to 7 still belong to the first environment interface, whose declaration above ends
    // at 4. The eleven methods of the versions between fill 8 to 18, so the item factory lands at
    // 19.
    TARNHOLT_WV2_UNUSED(5) TARNHOLT_WV2_UNUSED(6) TARNHOLT_WV2_UNUSED(7) TARNHOLT_WV2_UNUSED(8)
    TARNHOLT_WV2_UNUSED(9) TARNHOLT_WV2_UNUSED(10) TARNHOLT_WV2_UNUSED(11) TARNHOLT_WV2_UNUSED(12)
    TARNHOLT_WV2_UNUSED(13) TARNHOLT_WV2_UNUSED(14) TARNHOLT_WV2_UNUSED(15) TARNHOLT_WV2_UNUSED(16)
    TARNHOLT_WV2_UNUSED(17) TARNHOLT_WV2_UNUSED(18)
    virtual HRESULT STDMETHODCALLTYPE CreateContextMenuItem(LPCWSTR label, IStream* icon, int32_t kind,
                                                            ICoreWebView2ContextMenuItem** item) = 0;  // 19
};

#undef TARNHOLT_WV2_UNUSED

// The runtime DLL's entry point that creates an environment.
using CreateEnvironmentInternal = HRESULT(STDMETHODCALLTYPE*)(bool checkRunningInstance, int runtimeType,
                                                               LPCWSTR userDataFolder, IUnknown* options,
                                                               IEnvironmentCompletedHandler* handler);

}  // namespace tarnholt::shell::win32::wv2
// clang-format on
// NOLINTEND(readability-identifier-naming)
