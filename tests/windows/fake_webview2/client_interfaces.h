// A WebView2 client's view of the interfaces, for the fake runtime's tests:
// declared the usual way (pure virtual structs, placeholders for the slots not
// called, IIDs as GUID literals), independently of the fake's slot tables, so
// the compiler's vtables and the fake's arrays must agree.
#pragma once

#include <windows.h>

#include <objidl.h>

#include <functional>
#include <string>

// The slot tables are laid out by hand, one vtable row per line.
// Names as Microsoft publishes them.
// NOLINTBEGIN(readability-identifier-naming)
// clang-format off
namespace fake_webview2::client {

// Opens a COM method declaration and leaves the parameters and the closing = 0 to the line that
// uses it. STDMETHODCALLTYPE has to stay, since the calling convention is part of what both sides
// must agree on.
#define HR virtual HRESULT STDMETHODCALLTYPE
// The number only names the placeholder. The compiler places methods by order of declaration, so a
// GAP left out or added shifts every method below it by one slot. Counting starts at 0 with
// IUnknown's three, which makes an interface's first own method slot 3.
#define GAP(n) HR gap##n() = 0;
// Pastes the digit in front of 0 to 9, so GAP10(1) declares gap10 to gap19.
#define GAP10(d) GAP(d##0) GAP(d##1) GAP(d##2) GAP(d##3) GAP(d##4) GAP(d##5) GAP(d##6) GAP(d##7) GAP(d##8) GAP(d##9)

// Passed by value in put_DefaultBackgroundColor, so its size of four bytes and the order of its
// fields are part of the call.
struct Color {
    BYTE A, R, G, B;
};
struct Token {
    INT64 value;
};

struct IRequest : IUnknown {
    HR get_Uri(LPWSTR*) = 0;
};
struct IResourceArgs : IUnknown {
    HR get_Request(IRequest**) = 0;
    HR get_Response(IUnknown**) = 0;
    HR put_Response(IUnknown*) = 0;
};
struct IMessageArgs : IUnknown {
    HR get_Source(LPWSTR*) = 0;
    HR get_WebMessageAsJson(LPWSTR*) = 0;
    HR TryGetWebMessageAsString(LPWSTR*) = 0;
};
// get_Uri is slot 3 and the gaps take 4 to 7, which puts put_Cancel at 8.
struct INavigationArgs : IUnknown {
    HR get_Uri(LPWSTR*) = 0;
    GAP(4) GAP(5) GAP(6) GAP(7)
    HR put_Cancel(BOOL) = 0;
};
struct INewWindowArgs : IUnknown {
    HR get_Uri(LPWSTR*) = 0;
    GAP(4) GAP(5)
    HR put_Handled(BOOL) = 0;
};
struct ITarget : IUnknown {
    GAP(3)
    HR get_IsEditable(BOOL*) = 0;
    GAP(5) GAP(6) GAP(7) GAP(8) GAP(9) GAP(10) GAP(11) GAP(12) GAP(13)
    HR get_HasSelection(BOOL*) = 0;
};
struct IMenuArgs : IUnknown {
    GAP(3)
    HR get_ContextMenuTarget(ITarget**) = 0;
    GAP(5) GAP(6) GAP(7)
    HR put_Handled(BOOL) = 0;
};
// Getters and setters alternate here, getter first, so the setters declared fall on even slots:
// 10, 12, 14 and 18.
struct ISettings : IUnknown {
    GAP(3) GAP(4) GAP(5) GAP(6) GAP(7) GAP(8) GAP(9)
    HR put_IsStatusBarEnabled(BOOL) = 0;
    GAP(11)
    HR put_AreDevToolsEnabled(BOOL) = 0;
    GAP(13)
    HR put_AreDefaultContextMenusEnabled(BOOL) = 0;
    GAP(15) GAP(16) GAP(17)
    HR put_IsZoomControlEnabled(BOOL) = 0;
};
// Deriving from ISettings continues its table: the gaps start at 19 and the accelerator setter
// lands at 24. Deriving from IUnknown would start again at 3.
struct ISettings3 : ISettings {
    GAP(19) GAP(20) GAP(21) GAP(22) GAP(23)
    HR put_AreBrowserAcceleratorKeysEnabled(BOOL) = 0;
};
struct IWebView : IUnknown {
    HR get_Settings(ISettings**) = 0;
    HR get_Source(LPWSTR*) = 0;
    HR Navigate(LPCWSTR) = 0;
    HR NavigateToString(LPCWSTR) = 0;  // the fake leaves this one to its stub
    HR add_NavigationStarting(IUnknown*, Token*) = 0;
    // GAP10(1) stands for 10 to 19, so this row covers 8 to 26 and the next method is slot 27.
    GAP(8) GAP(9) GAP10(1) GAP(20) GAP(21) GAP(22) GAP(23) GAP(24) GAP(25) GAP(26)
    HR AddScriptToExecuteOnDocumentCreated(LPCWSTR, IUnknown*) = 0;
    GAP(28)
    HR ExecuteScript(LPCWSTR, IUnknown*) = 0;
    GAP(30) GAP(31)
    HR PostWebMessageAsJson(LPCWSTR) = 0;
    GAP(33)
    HR add_WebMessageReceived(IUnknown*, Token*) = 0;
    GAP(35) GAP(36) GAP(37) GAP(38) GAP(39) GAP(40) GAP(41) GAP(42) GAP(43)
    HR add_NewWindowRequested(IUnknown*, Token*) = 0;
    GAP(45) GAP(46) GAP(47) GAP(48) GAP(49) GAP(50) GAP(51) GAP(52) GAP(53) GAP(54)
    HR add_WebResourceRequested(IUnknown*, Token*) = 0;
    GAP(56)
    HR AddWebResourceRequestedFilter(LPCWSTR, int) = 0;
};
// IWebView ends at slot 57. These gaps cover 58 to 69 and then 70 to 99, so
// add_ContextMenuRequested is slot 100.
struct IWebView11 : IWebView {
    GAP(58) GAP(59) GAP(60) GAP(61) GAP(62) GAP(63) GAP(64) GAP(65) GAP(66) GAP(67) GAP(68) GAP(69)
    GAP10(7) GAP10(8) GAP10(9)
    HR add_ContextMenuRequested(IUnknown*, Token*) = 0;
};
struct IController : IUnknown {
    HR get_IsVisible(BOOL*) = 0;
    HR put_IsVisible(BOOL) = 0;
    HR get_Bounds(RECT*) = 0;
    // The RECT goes by value. At 16 bytes the x64 convention passes it through a hidden pointer,
    // while the four-byte Color travels in a register, so neither may be redeclared as a plain
    // pointer or integer without care.
    HR put_Bounds(RECT) = 0;
    GAP(7) GAP(8) GAP(9) GAP(10) GAP(11)
    HR MoveFocus(int) = 0;
    GAP(13) GAP(14) GAP(15) GAP(16) GAP(17) GAP(18) GAP(19) GAP(20) GAP(21) GAP(22) GAP(23)
    HR Close() = 0;
    HR get_CoreWebView2(IWebView**) = 0;
};
struct IController2 : IController {
    HR get_DefaultBackgroundColor(Color*) = 0;
    HR put_DefaultBackgroundColor(Color) = 0;
};
struct IEnvironment : IUnknown {
    HR CreateCoreWebView2Controller(HWND, IUnknown*) = 0;
    HR CreateWebResourceResponse(IStream*, int, LPCWSTR, LPCWSTR, IUnknown**) = 0;
};

// The IID a handler must answer in QueryInterface. The fake's entry point asks the environment
// handler for its own and returns E_NOINTERFACE if it is refused.
constexpr GUID kEnvironmentCompleted = {0x4e8a3389, 0xc9d8, 0x4bd2, {0xb6, 0xb5, 0x12, 0x4f, 0xee, 0x6c, 0xc1, 0x4d}};
constexpr GUID kControllerCompleted = {0x6c4819f3, 0xc9b7, 0x4260, {0x81, 0x27, 0xc9, 0xf5, 0xbd, 0xe7, 0xf6, 0x8c}};
constexpr GUID kWebMessageReceived = {0x57213f19, 0x00e6, 0x49fa, {0x8e, 0x07, 0x89, 0x8e, 0xa0, 0x1e, 0xcb, 0xd2}};
constexpr GUID kWebResourceRequested = {0xab00b74c, 0x15f1, 0x4646, {0x80, 0xe8, 0xe7, 0x63, 0x41, 0xd2, 0x5d, 0x71}};
constexpr GUID kNavigationStarting = {0x9adbe429, 0xf36d, 0x432b, {0x9d, 0xdc, 0xf8, 0x88, 0x1f, 0xbd, 0x76, 0xe3}};
constexpr GUID kNewWindowRequested = {0xd4c185fe, 0xc81c, 0x4989, {0x97, 0xaf, 0x2d, 0x3f, 0xa7, 0xab, 0x56, 0x51}};
constexpr GUID kContextMenuRequested = {0x04d3fe1d, 0xab87, 0x42fb, {0xa8, 0x98, 0xda, 0x24, 0x1d, 0x35, 0xb6, 0x3c}};
// From here on the IIDs name interfaces of the runtime's own objects, to be asked for with
// QueryInterface, not handlers to be passed in.
constexpr GUID kController2 = {0xc979903e, 0xd4ca, 0x4228, {0x92, 0xeb, 0x47, 0xee, 0x3f, 0xa9, 0x6e, 0xab}};
constexpr GUID kWebView11 = {0x0be78e56, 0xc193, 0x4051, {0xb9, 0x43, 0x23, 0xb4, 0x60, 0xc0, 0x8b, 0xdb}};
constexpr GUID kWebView12 = {0x35d69927, 0xbcfa, 0x4566, {0x93, 0x49, 0x6b, 0x3e, 0x0d, 0x15, 0x4c, 0xac}};
constexpr GUID kSettings3 = {0xfdb5ab74, 0xaf33, 0x4854, {0x84, 0xf0, 0x0a, 0x63, 0x1d, 0xeb, 0x5e, 0xba}};

// A handler: IUnknown, then Invoke at slot 3.
#undef GAP10
#undef GAP
#undef HR

// Invoke has to be the first virtual after IUnknown's three to land at slot 3. A virtual
// destructor declared before it would push it down; the class is final, so deleting through this
// works without one.
template <class... A>
class Handler final : public IUnknown {
public:
    // The count starts at 1, which is the creator's reference: it must be released once the
    // handler has been handed over, or the object is never deleted.
    Handler(const GUID& iid, std::function<HRESULT(A...)> f) : iid_(iid), f_(std::move(f)) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        *out = IsEqualGUID(riid, __uuidof(IUnknown)) || IsEqualGUID(riid, iid_) ? this : nullptr;
        // A refusal leaves null in *out, as COM requires, and takes no reference.
        if (!*out) return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    ULONG STDMETHODCALLTYPE Release() override {
        // The count is copied first because refs_ no longer exists after delete this.
        ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }
    virtual HRESULT STDMETHODCALLTYPE Invoke(A... args) { return f_(args...); }

private:
    GUID iid_;
    std::function<HRESULT(A...)> f_;
    // A plain counter, not an interlocked one, so a handler has to stay on one thread.
    ULONG refs_ = 1;
};

// Events pass the sender and their arguments. Completion handlers have other parameter lists, such
// as an HRESULT and an object, and use Handler directly.
template <class Args>
using EventHandler = Handler<IWebView*, Args*>;

// Copies before freeing, and the caller's pointer is dead afterwards, so take each string once.
// Null gives an empty string, and CoTaskMemFree accepts null.
inline std::wstring Take(LPWSTR text) {  // the runtime's strings are the caller's to free
    std::wstring out = text ? text : L"";
    CoTaskMemFree(text);
    return out;
}

// Each character is cut to its low byte: U+20AC would come out as the byte 0xAC.
inline std::string Narrow(const std::wstring& w) {  // ASCII only
    std::string out;
    for (wchar_t c : w) out += static_cast<char>(c);
    return out;
}

}  // namespace fake_webview2::client
// clang-format on
// NOLINTEND(readability-identifier-naming)
