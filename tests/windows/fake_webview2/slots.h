// The WebView2 interfaces the fake runtime plays, as explicit slot tables: the
// interface identifiers and, per interface, every method in vtable order
// (IUnknown's three first), written from Microsoft's published WebView2
// interface metadata. Each slot the fake implements is named by a constant that
// is checked against the ordered list, so one table cannot drift from the other.
// Interfaces that extend one another (ICoreWebView2 to ICoreWebView2_11, the
// controller and Controller2, Settings to Settings9) are one object and one
// vtable, as in the real runtime.
#pragma once

#include <windows.h>

#include <array>
#include <string_view>

namespace fake_webview2 {

// "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx" at compile time, so the identifiers
// read as they are published.
consteval GUID Iid(std::string_view text) {
    // The lambda reads `digits` hex characters starting at `at`, most significant first: "a2"
    // gives 10, then 10 * 16 + 2 = 162. It indexes the text without a check of its own, so it may
    // run only after the length test further down. The longest group read as one number is 8
    // digits, well within 64 bits.
    auto hex = [&](size_t at, size_t digits) {
        unsigned long long value = 0;
        for (size_t i = at; i < at + digits; ++i) {
            char c = text[i];
            // Both letter cases are accepted, so an identifier pasted in capitals gives the same
            // GUID. -1 marks every other character, a dash in a digit's place included.
            int d = c >= '0' && c <= '9'   ? c - '0'
                    : c >= 'a' && c <= 'f' ? c - 'a' + 10
                    : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                           : -1;
            // A throw reached during constant evaluation makes the call ill-formed, so a mistyped
            // identifier stops the build at its literal and nothing can be thrown at run time.
            if (d < 0) throw "not a hex digit";
            value = value * 16 + static_cast<unsigned>(d);
        }
        return value;
    };
    // Settles the shape before a digit is read: 32 digits and 4 dashes make 36 characters, so the
    // form with braces, 38 long, is refused. The size test comes first because the dash tests
    // index as far as text[23], and the calls below as far as text[35].
    if (text.size() != 36 || text[8] != '-' || text[13] != '-' || text[18] != '-' ||
        text[23] != '-')
        throw "not an interface identifier";
    GUID g{};
    // The first three fields of a GUID are integers, so each group is read as one number and its
    // byte order in memory is left to the platform: "b96d755e-0319-4e92" gives 0xb96d755e, 0x0319
    // and 0x4e92. The offsets 0, 9 and 14 step over the dashes.
    g.Data1 = static_cast<unsigned long>(hex(0, 8));
    g.Data2 = static_cast<unsigned short>(hex(9, 4));
    g.Data3 = static_cast<unsigned short>(hex(14, 4));
    // Data4 is a byte array in text order, so the fourth group is taken as two separate bytes:
    // "a296" gives 0xa2, then 0x96. Read as one 16-bit number and stored whole, it would end up
    // swapped on little-endian Windows.
    g.Data4[0] = static_cast<unsigned char>(hex(19, 2));
    g.Data4[1] = static_cast<unsigned char>(hex(21, 2));
    // The last group's twelve digits fill Data4[2] to Data4[7], two digits a byte from offset 24.
    // The final step, i = 5, reads characters 34 and 35, the end of the text.
    for (size_t i = 0; i < 6; ++i) g.Data4[2 + i] = static_cast<unsigned char>(hex(24 + 2 * i, 2));
    return g;
}

namespace iid {
// Kept as a constant of its own, and reused as the first entry of the list below, so the base
// interface's identifier is written only once.
inline constexpr GUID kEnvironment = Iid("b96d755e-0319-4e92-a296-23436f46a1fc");
// What the environment answers: ICoreWebView2Environment and Environment9.
inline constexpr std::array<GUID, 2> kEnvironments = {kEnvironment,
                                                      Iid("f06f41bf-4b5a-49d8-b9f6-fa16cd29f274")};
// The controller has two named identifiers where the web view and the settings have lists, so
// there is no kFirstSlot array to keep in step in ControllerSlots.
inline constexpr GUID kController = Iid("4d00c0d1-9434-4eb6-8078-8697a560334f");
// Controller2 only appends to the base interface: its two methods are slots 26 and 27 of
// ControllerSlots, after the base's last one, get_CoreWebView2 at 25.
inline constexpr GUID kController2 = Iid("c979903e-d4ca-4228-92eb-47ee3fa96eab");
// ICoreWebView2, then _2 ... _11 in order.
inline constexpr std::array<GUID, 11> kWebView = {
    Iid("76eceacb-0462-4d94-ac83-423a6793775e"), Iid("9e8f0cf8-e670-4b5e-b2bc-73e061e3184c"),
    Iid("a0d6df20-3b92-416d-aa0c-437a9c727857"), Iid("20d02d59-6df2-42dc-bd06-f98a694b1302"),
    Iid("bedb11b8-d63c-11eb-b8bc-0242ac130003"), Iid("499aadac-d92c-4589-8a75-111bfc167795"),
    Iid("79c24d83-09a3-45ae-9418-487f32a58740"), Iid("e9632730-6e1e-43ab-b7b8-7b2c9e62e094"),
    Iid("4d7b2eab-9fdc-468d-b998-a9260b5ed651"), Iid("b1690564-6f5a-4983-8e48-31d1143fecdb"),
    Iid("0be78e56-c193-4051-b943-23b460c08bdb"),
};
// ICoreWebView2Settings, then Settings2 ... Settings9 in order.
inline constexpr std::array<GUID, 9> kSettings = {
    Iid("e562e4f0-d7fa-43ac-8d71-c05150499f00"), Iid("ee9a0f68-f46c-4e32-ac23-ef8cac224d2a"),
    Iid("fdb5ab74-af33-4854-84f0-0a631deb5eba"), Iid("cb56846c-4168-4d53-b04f-03b6d6796ff2"),
    Iid("183e7052-1d03-43a0-ab99-98e043b66b39"), Iid("11cb3acd-9bc8-43b8-83bf-f40753714f87"),
    Iid("488dc902-35ef-42d2-bc7d-94b65c4bc49c"), Iid("9e6b0e8f-86ad-4e81-8147-a9b5edb68650"),
    Iid("0528a73b-e92d-49f4-927a-e547dddaa37d"),
};
// From here to kProcessFailedArgs each identifier has a slot struct of its own below. The asserts
// at the end compare method names and slots only, so when one of these is changed, its pairing
// with the struct has to be checked by hand.
inline constexpr GUID kWebResourceRequest = Iid("97055cd4-512c-4264-8b5f-e3f446cea6a5");
// Unlike the event arguments, a response is something the client asks for, through the
// environment's CreateWebResourceResponse, and gives back through put_Response on the request's
// event arguments.
inline constexpr GUID kWebResourceResponse = Iid("aafcc94f-fa27-48fd-97df-830ef75aaec9");
inline constexpr GUID kWebResourceRequestedArgs = Iid("453e667f-12c7-49d4-be6d-ddbe7956f57a");
inline constexpr GUID kWebMessageReceivedArgs = Iid("0f99a40c-e962-4207-9e92-e3d542eff849");
inline constexpr GUID kNavigationStartingArgs = Iid("5b495469-e119-438a-9b18-7604f25f2e49");
inline constexpr GUID kNewWindowRequestedArgs = Iid("34acb11c-fc37-4418-9132-f9c21d1eafb9");
// The three menu identifiers after this one belong to objects reached from these arguments:
// get_ContextMenuTarget gives the target and get_MenuItems the collection, whose items come out
// through GetValueAtIndex.
inline constexpr GUID kContextMenuRequestedArgs = Iid("a1d309ee-c03f-11eb-8529-0242ac130003");
inline constexpr GUID kContextMenuTarget = Iid("b8611d99-eed6-4f3f-902c-a198502ad472");
// Shared by the runtime's own menu items and those the client makes with the environment's
// CreateContextMenuItem, so both kinds can sit in one collection.
inline constexpr GUID kContextMenuItem = Iid("7aed49e3-a93f-497a-811c-749c6b6b6c65");
inline constexpr GUID kContextMenuItemCollection = Iid("f562a2f5-c415-45cf-b909-d4b7c1e276d3");
inline constexpr GUID kProcessFailedArgs = Iid("8155a9a4-1474-4a86-8cae-151b0fa6b8ca");

// The handlers the client implements; each has Invoke at slot 3.
inline constexpr GUID kEnvironmentCompletedHandler = Iid("4e8a3389-c9d8-4bd2-b6b5-124fee6cc14d");
// A completion handler is passed to the call that it reports on, here
// CreateCoreWebView2Controller, and is not registered with an add_ method. It therefore has no
// token and no value in Event.
inline constexpr GUID kControllerCompletedHandler = Iid("6c4819f3-c9b7-4260-8127-c9f5bde7f68c");
// This handler and the five after it match the six values of Event in session.h by name but stand
// in a different order. A mapping such as HandlerIid has to go by name; indexing these by the
// enum's value would pair the wrong ones.
inline constexpr GUID kWebMessageReceivedHandler = Iid("57213f19-00e6-49fa-8e07-898ea01ecbd2");
inline constexpr GUID kWebResourceRequestedHandler = Iid("ab00b74c-15f1-4646-80e8-e76341d25d71");
inline constexpr GUID kNavigationStartingHandler = Iid("9adbe429-f36d-432b-9ddc-f8881fbd76e3");
inline constexpr GUID kNewWindowRequestedHandler = Iid("d4c185fe-c81c-4989-97af-2d3fa7ab5651");
inline constexpr GUID kContextMenuRequestedHandler = Iid("04d3fe1d-ab87-42fb-a898-da241d35b63c");
inline constexpr GUID kProcessFailedHandler = Iid("79e0aea4-990b-42d9-aa1d-0fcc2e5bc7f1");
// Goes with ExecuteScript, slot 29 of WebViewSlots, and is a completion handler like the
// controller's, not an event registration.
inline constexpr GUID kExecuteScriptCompletedHandler = Iid("49511172-cc67-4bca-9923-137112f4c4cc");
// Registered on a single menu item through add_CustomItemSelected and not on the web view, so it
// has no value in Event; MenuItemData keeps these handlers in a list of its own.
inline constexpr GUID kCustomItemSelectedHandler = Iid("49e1d0bc-fe9e-4481-b7c2-32324aa21998");
// Goes with AddScriptToExecuteOnDocumentCreated. In WebView2 this handler receives the script's
// id, which is what RemoveScriptToExecuteOnDocumentCreated takes to undo the call.
inline constexpr GUID kAddScriptCompletedHandler = Iid("b99369f3-9b11-47b5-bc6f-8e7895fcea17");
}  // namespace iid

// A handler interface adds one method to IUnknown, whose three occupy slots 0 to 2, so one index
// serves all the handlers above. The direction is the reverse of the slot structs below: this slot
// is in the client's vtable and the runtime is the caller.
inline constexpr int kHandlerInvoke = 3;

// The slot structs hold nothing but compile-time members and are meant to be passed as template
// arguments, as in SlotIs<EnvironmentSlots>. SlotIs needs kMethods under exactly that name, so a
// new struct has to provide it.
struct EnvironmentSlots {
    // The name is the base interface's, though the list below runs on through Environment9; the
    // other extended objects are named the same way.
    static constexpr std::string_view kName = "ICoreWebView2Environment";
    // The position in this array is the vtable slot, so methods without a constant need their
    // entry too: dropping one would move every later name down by one. The size is written out, so
    // a name too many does not compile, while a name too few leaves an empty string at the end,
    // which matches no method.
    static constexpr std::array<std::string_view, 20> kMethods = {
        "QueryInterface", "AddRef", "Release", "CreateCoreWebView2Controller",
        "CreateWebResourceResponse", "get_BrowserVersionString", "add_NewBrowserVersionAvailable",
        "remove_NewBrowserVersionAvailable",
        // Environment2 ... Environment9
        "CreateWebResourceRequest", "CreateCoreWebView2CompositionController",
        "CreateCoreWebView2PointerInfo", "GetAutomationProviderForWindow",
        "add_BrowserProcessExited", "remove_BrowserProcessExited", "CreatePrintSettings",
        "get_UserDataFolder", "add_ProcessInfosChanged", "remove_ProcessInfosChanged",
        "GetProcessInfos", "CreateContextMenuItem"};
    // CreateContextMenuItem is the last of the 20 entries, so the assert on slot 19 also notices a
    // name lost anywhere before it. Slots 6 to 18 are listed only to hold their places.
    static constexpr int kCreateController = 3, kCreateWebResourceResponse = 4,
                         kGetBrowserVersionString = 5, kCreateContextMenuItem = 19;
};

// The controller is the window side of the web view: visibility, bounds, focus and parent. The
// page side is the object that get_CoreWebView2 returns, with a table of its own in WebViewSlots.
struct ControllerSlots {
    static constexpr std::string_view kName = "ICoreWebView2Controller";
    // Three IUnknown methods, 23 of the base interface and two of Controller2 make the 28 entries.
    // The base's methods end at slot 25, which is why Controller2's start at 26.
    static constexpr std::array<std::string_view, 28> kMethods = {
        "QueryInterface", "AddRef", "Release", "get_IsVisible", "put_IsVisible", "get_Bounds",
        "put_Bounds", "get_ZoomFactor", "put_ZoomFactor", "add_ZoomFactorChanged",
        "remove_ZoomFactorChanged", "SetBoundsAndZoomFactor", "MoveFocus", "add_MoveFocusRequested",
        "remove_MoveFocusRequested", "add_GotFocus", "remove_GotFocus", "add_LostFocus",
        "remove_LostFocus", "add_AcceleratorKeyPressed", "remove_AcceleratorKeyPressed",
        "get_ParentWindow", "put_ParentWindow", "NotifyParentWindowPositionChanged", "Close",
        "get_CoreWebView2",
        // Controller2
        "get_DefaultBackgroundColor", "put_DefaultBackgroundColor"};
    // Each getter here is directly followed by its setter: 3 and 4, 5 and 6, 21 and 22, 26 and 27.
    // Not every interface below keeps that order, so a slot must be looked up in its list and not
    // worked out from its partner.
    static constexpr int kGetIsVisible = 3, kPutIsVisible = 4, kGetBounds = 5, kPutBounds = 6,
                         kMoveFocus = 12, kGetParentWindow = 21, kPutParentWindow = 22,
                         kNotifyParentWindowPositionChanged = 23, kClose = 24,
                         kGetCoreWebView2 = 25, kGetDefaultBackgroundColor = 26,
                         kPutDefaultBackgroundColor = 27;
};

// The longest of the tables: three IUnknown methods and the 99 that eleven interface versions add.
// A later version's slots depend on every name before them, so a slip in the base part would move
// all that follows.
struct WebViewSlots {
    static constexpr std::string_view kName = "ICoreWebView2";
    // The version marks inside the list have to agree with kFirstSlot below. A further version
    // would begin at slot 102 and needs three changes together: its names here with a larger size,
    // an entry in kFirstSlot, and its identifier in iid::kWebView.
    static constexpr std::array<std::string_view, 102> kMethods = {
        "QueryInterface", "AddRef", "Release", "get_Settings", "get_Source", "Navigate",
        "NavigateToString", "add_NavigationStarting", "remove_NavigationStarting",
        "add_ContentLoading", "remove_ContentLoading", "add_SourceChanged", "remove_SourceChanged",
        "add_HistoryChanged", "remove_HistoryChanged", "add_NavigationCompleted",
        "remove_NavigationCompleted", "add_FrameNavigationStarting",
        "remove_FrameNavigationStarting", "add_FrameNavigationCompleted",
        "remove_FrameNavigationCompleted", "add_ScriptDialogOpening", "remove_ScriptDialogOpening",
        "add_PermissionRequested", "remove_PermissionRequested", "add_ProcessFailed",
        "remove_ProcessFailed", "AddScriptToExecuteOnDocumentCreated",
        "RemoveScriptToExecuteOnDocumentCreated", "ExecuteScript", "CapturePreview", "Reload",
        "PostWebMessageAsJson", "PostWebMessageAsString", "add_WebMessageReceived",
        "remove_WebMessageReceived", "CallDevToolsProtocolMethod", "get_BrowserProcessId",
        "get_CanGoBack", "get_CanGoForward", "GoBack", "GoForward",
        "GetDevToolsProtocolEventReceiver", "Stop", "add_NewWindowRequested",
        "remove_NewWindowRequested", "add_DocumentTitleChanged", "remove_DocumentTitleChanged",
        "get_DocumentTitle", "AddHostObjectToScript", "RemoveHostObjectFromScript",
        "OpenDevToolsWindow", "add_ContainsFullScreenElementChanged",
        "remove_ContainsFullScreenElementChanged", "get_ContainsFullScreenElement",
        "add_WebResourceRequested", "remove_WebResourceRequested", "AddWebResourceRequestedFilter",
        "RemoveWebResourceRequestedFilter", "add_WindowCloseRequested",
        "remove_WindowCloseRequested",
        // _2
        "add_WebResourceResponseReceived", "remove_WebResourceResponseReceived",
        "NavigateWithWebResourceRequest", "add_DOMContentLoaded", "remove_DOMContentLoaded",
        "get_CookieManager", "get_Environment",
        // _3
        "TrySuspend", "Resume", "get_IsSuspended", "SetVirtualHostNameToFolderMapping",
        "ClearVirtualHostNameToFolderMapping",
        // _4
        "add_FrameCreated", "remove_FrameCreated", "add_DownloadStarting",
        "remove_DownloadStarting",
        // _5
        "add_ClientCertificateRequested", "remove_ClientCertificateRequested",
        // _6, _7
        "OpenTaskManagerWindow", "PrintToPdf",
        // _8
        "add_IsMutedChanged", "remove_IsMutedChanged", "get_IsMuted", "put_IsMuted",
        "add_IsDocumentPlayingAudioChanged", "remove_IsDocumentPlayingAudioChanged",
        "get_IsDocumentPlayingAudio",
        // _9
        "add_IsDefaultDownloadDialogOpenChanged", "remove_IsDefaultDownloadDialogOpenChanged",
        "get_IsDefaultDownloadDialogOpen", "OpenDefaultDownloadDialog",
        "CloseDefaultDownloadDialog", "get_DefaultDownloadDialogCornerAlignment",
        "put_DefaultDownloadDialogCornerAlignment", "get_DefaultDownloadDialogMargin",
        "put_DefaultDownloadDialogMargin",
        // _10
        "add_BasicAuthenticationRequested", "remove_BasicAuthenticationRequested",
        // _11
        "CallDevToolsProtocolMethodForSession", "add_ContextMenuRequested",
        "remove_ContextMenuRequested"};
    // Where each of ICoreWebView2 ... _11 begins: 58 methods of its own, then 7,5,4,2,1,1,7,9,2,3.
    static constexpr std::array<int, 11> kFirstSlot = {3, 61, 68, 73, 77, 79, 80, 81, 88, 97, 99};
    // In this interface each remove_ method is one slot after its add_ method, as with 7 and 8 or
    // 100 and 101, and the script and filter pairs, 27 and 28, 57 and 58, follow suit. Each number
    // is written out all the same, so that it gets its own assert.
    static constexpr int kGetSettings = 3, kGetSource = 4, kNavigate = 5,
                         kAddNavigationStarting = 7, kRemoveNavigationStarting = 8,
                         kAddProcessFailed = 25, kRemoveProcessFailed = 26,
                         kAddScriptToExecuteOnDocumentCreated = 27,
                         kRemoveScriptToExecuteOnDocumentCreated = 28, kExecuteScript = 29,
                         kReload = 31, kPostWebMessageAsJson = 32, kAddWebMessageReceived = 34,
                         kRemoveWebMessageReceived = 35, kAddNewWindowRequested = 44,
                         kRemoveNewWindowRequested = 45, kAddWebResourceRequested = 55,
                         kRemoveWebResourceRequested = 56, kAddWebResourceRequestedFilter = 57,
                         kRemoveWebResourceRequestedFilter = 58, kAddContextMenuRequested = 100,
                         kRemoveContextMenuRequested = 101;
};

// Unlike the web view's, this interface is made of properties alone, which is what lets
// kBoolSettings describe most of it with one slot number per property.
struct SettingsSlots {
    static constexpr std::string_view kName = "ICoreWebView2Settings";
    // Three IUnknown methods and 18 properties of two slots each make 39. Since the properties
    // start at 3 and each getter is followed by its setter, getters fall on odd slots and setters
    // on even ones.
    static constexpr std::array<std::string_view, 39> kMethods = {
        "QueryInterface", "AddRef", "Release", "get_IsScriptEnabled", "put_IsScriptEnabled",
        "get_IsWebMessageEnabled", "put_IsWebMessageEnabled", "get_AreDefaultScriptDialogsEnabled",
        "put_AreDefaultScriptDialogsEnabled", "get_IsStatusBarEnabled", "put_IsStatusBarEnabled",
        "get_AreDevToolsEnabled", "put_AreDevToolsEnabled", "get_AreDefaultContextMenusEnabled",
        "put_AreDefaultContextMenusEnabled", "get_AreHostObjectsAllowed",
        "put_AreHostObjectsAllowed", "get_IsZoomControlEnabled", "put_IsZoomControlEnabled",
        "get_IsBuiltInErrorPageEnabled", "put_IsBuiltInErrorPageEnabled",
        // Settings2 ... Settings9
        "get_UserAgent", "put_UserAgent", "get_AreBrowserAcceleratorKeysEnabled",
        "put_AreBrowserAcceleratorKeysEnabled", "get_IsPasswordAutosaveEnabled",
        "put_IsPasswordAutosaveEnabled", "get_IsGeneralAutofillEnabled",
        "put_IsGeneralAutofillEnabled", "get_IsPinchZoomEnabled", "put_IsPinchZoomEnabled",
        "get_IsSwipeNavigationEnabled", "put_IsSwipeNavigationEnabled", "get_HiddenPdfToolbarItems",
        "put_HiddenPdfToolbarItems", "get_IsReputationCheckingRequired",
        "put_IsReputationCheckingRequired", "get_IsNonClientRegionSupportEnabled",
        "put_IsNonClientRegionSupportEnabled"};
    // Entry i is where the methods added by the interface iid::kSettings[i] begin, so the two
    // arrays must keep the same order and length. The gap to the next entry is the number of
    // methods added: Settings4 starts at 25 and Settings5 at 29, which is four methods, or two
    // properties.
    static constexpr std::array<int, 9> kFirstSlot = {3, 21, 23, 25, 29, 31, 33, 35, 37};
};

// The settings that are plain BOOL properties: each a get slot followed by its put slot.
struct BoolSetting {
    // The bare property name, without get_ or put_; BoolSettingsMatchTheList adds each prefix when
    // it compares the name with the method list.
    std::string_view name;
    // Only the getter's slot is stored, and the setter is taken to be get_slot + 1. A property
    // whose setter came first or stood elsewhere could not be described by a row here.
    int get_slot;
    bool initial;  // the runtime's default
};
// Covers 16 of the 18 properties. UserAgent (21 and 22) is a string and HiddenPdfToolbarItems (33
// and 34) a set of flags, hence the jumps from 19 to 23 and from 31 to 35. The position of a row
// matters: Session::settings_put has 16 elements and is indexed by it, so a new row needs a larger
// array there, and a row moved here changes which element it refers to.
inline constexpr std::array<BoolSetting, 16> kBoolSettings = {{
    {"IsScriptEnabled", 3, true},
    {"IsWebMessageEnabled", 5, true},
    {"AreDefaultScriptDialogsEnabled", 7, true},
    {"IsStatusBarEnabled", 9, true},
    {"AreDevToolsEnabled", 11, true},
    {"AreDefaultContextMenusEnabled", 13, true},
    {"AreHostObjectsAllowed", 15, true},
    {"IsZoomControlEnabled", 17, true},
    {"IsBuiltInErrorPageEnabled", 19, true},
    {"AreBrowserAcceleratorKeysEnabled", 23, true},
    {"IsPasswordAutosaveEnabled", 25, false},
    {"IsGeneralAutofillEnabled", 27, true},
    {"IsPinchZoomEnabled", 29, true},
    {"IsSwipeNavigationEnabled", 31, true},
    {"IsReputationCheckingRequired", 35, true},
    {"IsNonClientRegionSupportEnabled", 37, false},
}};

// The request half of an intercepted resource load; the client reaches it through get_Request on
// the event arguments.
struct WebResourceRequestSlots {
    static constexpr std::string_view kName = "ICoreWebView2WebResourceRequest";
    static constexpr std::array<std::string_view, 10> kMethods = {
        "QueryInterface", "AddRef",     "Release",     "get_Uri",     "put_Uri",
        "get_Method",     "put_Method", "get_Content", "put_Content", "get_Headers"};
    // The three getters are two slots apart because a setter follows each of Uri, Method and
    // Content in the list.
    static constexpr int kGetUri = 3, kGetMethod = 5, kGetContent = 7;
};

// The response half, which starts with Content where the request starts with Uri, so the two
// tables share no slot numbers beyond IUnknown's.
struct WebResourceResponseSlots {
    static constexpr std::string_view kName = "ICoreWebView2WebResourceResponse";
    static constexpr std::array<std::string_view, 10> kMethods = {
        "QueryInterface",   "AddRef",          "Release",        "get_Content",
        "put_Content",      "get_Headers",     "get_StatusCode", "put_StatusCode",
        "get_ReasonPhrase", "put_ReasonPhrase"};
    // kGetContent is 3 here and 7 in WebResourceRequestSlots. The constants are only meaningful
    // together with their struct, and one used on the other object would name a different method:
    // slot 3 of a request is get_Uri.
    static constexpr int kGetContent = 3, kPutContent = 4, kGetStatusCode = 6, kPutStatusCode = 7,
                         kGetReasonPhrase = 8, kPutReasonPhrase = 9;
};

// Joins the two halves in one event: the handler reads the request, then supplies a response with
// put_Response. RequestedData in session.h holds both objects for this reason.
struct WebResourceRequestedArgsSlots {
    static constexpr std::string_view kName = "ICoreWebView2WebResourceRequestedEventArgs";
    static constexpr std::array<std::string_view, 8> kMethods = {
        "QueryInterface", "AddRef",       "Release",     "get_Request",
        "get_Response",   "put_Response", "GetDeferral", "get_ResourceContext"};
    // The jump from 5 to 7 passes over GetDeferral at slot 6, which has to stay in the list for
    // get_ResourceContext to be found at 7.
    static constexpr int kGetRequest = 3, kGetResponse = 4, kPutResponse = 5,
                         kGetResourceContext = 7;
};

// What a message handler is given: the posting document's address and the message in two forms,
// matching the three strings of MessageData.
struct WebMessageReceivedArgsSlots {
    static constexpr std::string_view kName = "ICoreWebView2WebMessageReceivedEventArgs";
    static constexpr std::array<std::string_view, 6> kMethods = {
        "QueryInterface",          "AddRef", "Release", "get_Source", "get_WebMessageAsJson",
        "TryGetWebMessageAsString"};
    // The two forms differ for the same message. In WebView2 a posted string hi reads as "hi",
    // quotes included, through get_WebMessageAsJson and as plain hi through
    // TryGetWebMessageAsString, while a posted object has only the JSON form and the second call
    // fails.
    static constexpr int kGetSource = 3, kGetWebMessageAsJson = 4, kTryGetWebMessageAsString = 5;
};

// Shares UriData with the new-window arguments below, since both events carry an address and one
// flag the client may set; here the flag is Cancel.
struct NavigationStartingArgsSlots {
    static constexpr std::string_view kName = "ICoreWebView2NavigationStartingEventArgs";
    static constexpr std::array<std::string_view, 10> kMethods = {"QueryInterface",
                                                                  "AddRef",
                                                                  "Release",
                                                                  "get_Uri",
                                                                  "get_IsUserInitiated",
                                                                  "get_IsRedirected",
                                                                  "get_RequestHeaders",
                                                                  "get_Cancel",
                                                                  "put_Cancel",
                                                                  "get_NavigationId"};
    // The getter of Cancel comes before its setter, at 7 and 8. Slot 6, get_RequestHeaders, is
    // listed only to hold its place.
    static constexpr int kGetUri = 3, kGetIsUserInitiated = 4, kGetIsRedirected = 5, kGetCancel = 7,
                         kPutCancel = 8, kGetNavigationId = 9;
};

// The flag of this event is Handled. In WebView2, setting it without supplying a window means that
// no new window is opened for the address.
struct NewWindowRequestedArgsSlots {
    static constexpr std::string_view kName = "ICoreWebView2NewWindowRequestedEventArgs";
    static constexpr std::array<std::string_view, 11> kMethods = {
        "QueryInterface",      "AddRef",        "Release",           "get_Uri",
        "put_NewWindow",       "get_NewWindow", "put_Handled",       "get_Handled",
        "get_IsUserInitiated", "GetDeferral",   "get_WindowFeatures"};
    // Here the setter comes first, put_Handled at 6 and get_Handled at 7, the reverse of Cancel
    // above. Swapping them would send a client's put to the getter, which takes a pointer where
    // the put passes a BOOL by value.
    static constexpr int kGetUri = 3, kPutHandled = 6, kGetHandled = 7, kGetIsUserInitiated = 8;
};

// Carries both what was clicked, as the target, and the menu about to be shown, as a collection
// that the client may edit before its handler returns.
struct ContextMenuRequestedArgsSlots {
    static constexpr std::string_view kName = "ICoreWebView2ContextMenuRequestedEventArgs";
    static constexpr std::array<std::string_view, 11> kMethods = {"QueryInterface",
                                                                  "AddRef",
                                                                  "Release",
                                                                  "get_MenuItems",
                                                                  "get_ContextMenuTarget",
                                                                  "get_Location",
                                                                  "put_SelectedCommandId",
                                                                  "get_SelectedCommandId",
                                                                  "put_Handled",
                                                                  "get_Handled",
                                                                  "GetDeferral"};
    // Handled is again setter first, at 8 and 9. The command id pair at 6 and 7 has no constants,
    // but moves these two into place.
    static constexpr int kGetMenuItems = 3, kGetContextMenuTarget = 4, kGetLocation = 5,
                         kPutHandled = 8, kGetHandled = 9;
};

// Adds a single method to IUnknown, so the only data behind it is the kind held by
// ProcessFailedData.
struct ProcessFailedArgsSlots {
    static constexpr std::string_view kName = "ICoreWebView2ProcessFailedEventArgs";
    static constexpr std::array<std::string_view, 4> kMethods = {
        "QueryInterface", "AddRef", "Release", "get_ProcessFailedKind"};
    static constexpr int kGetProcessFailedKind = 3;
};

// One interface serves ordinary entries, separators and the client's own items; get_Kind is what
// tells them apart.
struct ContextMenuItemSlots {
    static constexpr std::string_view kName = "ICoreWebView2ContextMenuItem";
    static constexpr std::array<std::string_view, 16> kMethods = {"QueryInterface",
                                                                  "AddRef",
                                                                  "Release",
                                                                  "get_Name",
                                                                  "get_Label",
                                                                  "get_CommandId",
                                                                  "get_ShortcutKeyDescription",
                                                                  "get_Icon",
                                                                  "get_Kind",
                                                                  "put_IsEnabled",
                                                                  "get_IsEnabled",
                                                                  "put_IsChecked",
                                                                  "get_IsChecked",
                                                                  "get_Children",
                                                                  "add_CustomItemSelected",
                                                                  "remove_CustomItemSelected"};
    // IsEnabled is setter first as well, at 9 and 10. add_CustomItemSelected, at 14, puts the
    // client's handler on this one item.
    static constexpr int kGetName = 3, kGetLabel = 4, kGetKind = 8, kPutIsEnabled = 9,
                         kGetIsEnabled = 10, kAddCustomItemSelected = 14;
};

// The menu as an ordered list that the client changes in place, by index, which is how entries are
// taken out and custom ones put in.
struct ContextMenuItemCollectionSlots {
    static constexpr std::string_view kName = "ICoreWebView2ContextMenuItemCollection";
    static constexpr std::array<std::string_view, 7> kMethods = {
        "QueryInterface",    "AddRef",          "Release",
        "get_Count",         "GetValueAtIndex", "RemoveValueAtIndex",
        "InsertValueAtIndex"};
    // These four are all of the interface's own methods. Remove comes before insert, at 5 and 6,
    // and the two take different arguments, so their order matters to the stack or registers as
    // well as to the result.
    static constexpr int kGetCount = 3, kGetValueAtIndex = 4, kRemoveValueAtIndex = 5,
                         kInsertValueAtIndex = 6;
};

// Describes the place the menu was opened on. Only methods of the get_ kind follow IUnknown, as a
// target is read and never changed by the client.
struct ContextMenuTargetSlots {
    static constexpr std::string_view kName = "ICoreWebView2ContextMenuTarget";
    static constexpr std::array<std::string_view, 16> kMethods = {
        "QueryInterface",   "AddRef",          "Release",
        "get_Kind",         "get_IsEditable",  "get_IsRequestedForMainFrame",
        "get_PageUri",      "get_FrameUri",    "get_HasLinkUri",
        "get_LinkUri",      "get_HasLinkText", "get_LinkText",
        "get_HasSourceUri", "get_SourceUri",   "get_HasSelection",
        "get_SelectionText"};
    // All 13 of the interface's own methods have a constant. From slot 8 on they come in pairs, a
    // get_Has... question and then the value it is about: 8 and 9 for the link's address, 10 and
    // 11 its text, 12 and 13 the source, 14 and 15 the selection.
    static constexpr int kGetKind = 3, kGetIsEditable = 4, kGetIsRequestedForMainFrame = 5,
                         kGetPageUri = 6, kGetFrameUri = 7, kGetHasLinkUri = 8, kGetLinkUri = 9,
                         kGetHasLinkText = 10, kGetLinkText = 11, kGetHasSourceUri = 12,
                         kGetSourceUri = 13, kGetHasSelection = 14, kGetSelectionText = 15;
};

// A named constant must name the method the ordered list has at that slot.
template <class Slots>
consteval bool SlotIs(int slot, std::string_view method) {
    // The range is tested before the array is indexed, so a slot that is negative or past the end
    // gives false, and with it a plain failed assert, in place of an error from inside std::array.
    // The method name is spelled out again by the caller: that second spelling is what makes the
    // comparison mean something.
    return slot >= 0 && slot < static_cast<int>(Slots::kMethods.size()) &&
           Slots::kMethods[slot] == method;
}

// A new named slot needs an assert in this part of the file; SlotIs has no way to find constants
// that nobody passes to it. Being evaluated by the compiler, the checks cost nothing at run time.
static_assert(SlotIs<EnvironmentSlots>(EnvironmentSlots::kCreateController,
                                       "CreateCoreWebView2Controller"));
static_assert(SlotIs<EnvironmentSlots>(EnvironmentSlots::kCreateWebResourceResponse,
                                       "CreateWebResourceResponse"));
static_assert(SlotIs<EnvironmentSlots>(EnvironmentSlots::kGetBrowserVersionString,
                                       "get_BrowserVersionString"));
static_assert(SlotIs<EnvironmentSlots>(EnvironmentSlots::kCreateContextMenuItem,
                                       "CreateContextMenuItem"));
// The other constants of this struct are checked further down, after those for new windows.
static_assert(SlotIs<ContextMenuRequestedArgsSlots>(ContextMenuRequestedArgsSlots::kGetMenuItems,
                                                    "get_MenuItems"));
// Includes the pair where the setter has the lower slot, so exchanging 9 and 10 fails here.
static_assert(SlotIs<ContextMenuItemSlots>(ContextMenuItemSlots::kGetName, "get_Name") &&
              SlotIs<ContextMenuItemSlots>(ContextMenuItemSlots::kGetLabel, "get_Label") &&
              SlotIs<ContextMenuItemSlots>(ContextMenuItemSlots::kGetKind, "get_Kind") &&
              SlotIs<ContextMenuItemSlots>(ContextMenuItemSlots::kPutIsEnabled, "put_IsEnabled") &&
              SlotIs<ContextMenuItemSlots>(ContextMenuItemSlots::kGetIsEnabled, "get_IsEnabled") &&
              SlotIs<ContextMenuItemSlots>(ContextMenuItemSlots::kAddCustomItemSelected,
                                           "add_CustomItemSelected"));
// RemoveValueAtIndex and InsertValueAtIndex are checked by full name, as both end alike and stand
// side by side.
static_assert(
    SlotIs<ContextMenuItemCollectionSlots>(ContextMenuItemCollectionSlots::kGetCount,
                                           "get_Count") &&
    SlotIs<ContextMenuItemCollectionSlots>(ContextMenuItemCollectionSlots::kGetValueAtIndex,
                                           "GetValueAtIndex") &&
    SlotIs<ContextMenuItemCollectionSlots>(ContextMenuItemCollectionSlots::kRemoveValueAtIndex,
                                           "RemoveValueAtIndex") &&
    SlotIs<ContextMenuItemCollectionSlots>(ContextMenuItemCollectionSlots::kInsertValueAtIndex,
                                           "InsertValueAtIndex"));

// Visibility, bounds, parent and background are checked for getter and setter separately; a check
// of one alone would not notice its partner pointing at the wrong slot.
static_assert(SlotIs<ControllerSlots>(ControllerSlots::kGetIsVisible, "get_IsVisible"));
static_assert(SlotIs<ControllerSlots>(ControllerSlots::kPutIsVisible, "put_IsVisible"));
static_assert(SlotIs<ControllerSlots>(ControllerSlots::kGetBounds, "get_Bounds"));
static_assert(SlotIs<ControllerSlots>(ControllerSlots::kPutBounds, "put_Bounds"));
static_assert(SlotIs<ControllerSlots>(ControllerSlots::kMoveFocus, "MoveFocus"));
static_assert(SlotIs<ControllerSlots>(ControllerSlots::kGetParentWindow, "get_ParentWindow"));
static_assert(SlotIs<ControllerSlots>(ControllerSlots::kPutParentWindow, "put_ParentWindow"));
static_assert(SlotIs<ControllerSlots>(ControllerSlots::kNotifyParentWindowPositionChanged,
                                      "NotifyParentWindowPositionChanged"));
static_assert(SlotIs<ControllerSlots>(ControllerSlots::kClose, "Close"));
static_assert(SlotIs<ControllerSlots>(ControllerSlots::kGetCoreWebView2, "get_CoreWebView2"));
static_assert(SlotIs<ControllerSlots>(ControllerSlots::kGetDefaultBackgroundColor,
                                      "get_DefaultBackgroundColor"));
// Slot 27 is the last of the controller's 28, so this also fails if any earlier name is missing
// from the list.
static_assert(SlotIs<ControllerSlots>(ControllerSlots::kPutDefaultBackgroundColor,
                                      "put_DefaultBackgroundColor"));

// Each add_ and remove_ of the web view is checked on its own for the same reason: the two take
// different arguments, a handler and a place for the token against the token itself.
static_assert(SlotIs<WebViewSlots>(WebViewSlots::kGetSettings, "get_Settings"));
static_assert(SlotIs<WebViewSlots>(WebViewSlots::kGetSource, "get_Source"));
static_assert(SlotIs<WebViewSlots>(WebViewSlots::kNavigate, "Navigate"));
static_assert(SlotIs<WebViewSlots>(WebViewSlots::kAddNavigationStarting, "add_NavigationStarting"));
static_assert(SlotIs<WebViewSlots>(WebViewSlots::kRemoveNavigationStarting,
                                   "remove_NavigationStarting"));
static_assert(SlotIs<WebViewSlots>(WebViewSlots::kAddProcessFailed, "add_ProcessFailed"));
static_assert(SlotIs<WebViewSlots>(WebViewSlots::kRemoveProcessFailed, "remove_ProcessFailed"));
static_assert(SlotIs<WebViewSlots>(WebViewSlots::kAddScriptToExecuteOnDocumentCreated,
                                   "AddScriptToExecuteOnDocumentCreated"));
static_assert(SlotIs<WebViewSlots>(WebViewSlots::kRemoveScriptToExecuteOnDocumentCreated,
                                   "RemoveScriptToExecuteOnDocumentCreated"));
static_assert(SlotIs<WebViewSlots>(WebViewSlots::kExecuteScript, "ExecuteScript"));
static_assert(SlotIs<WebViewSlots>(WebViewSlots::kReload, "Reload"));
static_assert(SlotIs<WebViewSlots>(WebViewSlots::kPostWebMessageAsJson, "PostWebMessageAsJson"));
static_assert(SlotIs<WebViewSlots>(WebViewSlots::kAddWebMessageReceived, "add_WebMessageReceived"));
static_assert(SlotIs<WebViewSlots>(WebViewSlots::kRemoveWebMessageReceived,
                                   "remove_WebMessageReceived"));
static_assert(SlotIs<WebViewSlots>(WebViewSlots::kAddNewWindowRequested, "add_NewWindowRequested"));
static_assert(SlotIs<WebViewSlots>(WebViewSlots::kRemoveNewWindowRequested,
                                   "remove_NewWindowRequested"));
static_assert(SlotIs<WebViewSlots>(WebViewSlots::kAddWebResourceRequested,
                                   "add_WebResourceRequested"));
static_assert(SlotIs<WebViewSlots>(WebViewSlots::kRemoveWebResourceRequested,
                                   "remove_WebResourceRequested"));
static_assert(SlotIs<WebViewSlots>(WebViewSlots::kAddWebResourceRequestedFilter,
                                   "AddWebResourceRequestedFilter"));
static_assert(SlotIs<WebViewSlots>(WebViewSlots::kRemoveWebResourceRequestedFilter,
                                   "RemoveWebResourceRequestedFilter"));
static_assert(SlotIs<WebViewSlots>(WebViewSlots::kAddContextMenuRequested,
                                   "add_ContextMenuRequested"));
// Slot 101 is the end of the 102 names, so with this assert the whole list is known to have its
// full length.
static_assert(SlotIs<WebViewSlots>(WebViewSlots::kRemoveContextMenuRequested,
                                   "remove_ContextMenuRequested"));
// Each version's first method sits where the previous versions' counts put it.
static_assert(SlotIs<WebViewSlots>(WebViewSlots::kFirstSlot[1], "add_WebResourceResponseReceived"));
static_assert(SlotIs<WebViewSlots>(WebViewSlots::kFirstSlot[2], "TrySuspend"));
static_assert(SlotIs<WebViewSlots>(WebViewSlots::kFirstSlot[3], "add_FrameCreated"));
static_assert(SlotIs<WebViewSlots>(WebViewSlots::kFirstSlot[4], "add_ClientCertificateRequested"));
// OpenTaskManagerWindow is the only method of _6 and PrintToPdf the only one of _7, so entries 5,
// 6 and 7 are the consecutive slots 79, 80 and 81. An error of one here would land in a
// neighbouring version's method.
static_assert(SlotIs<WebViewSlots>(WebViewSlots::kFirstSlot[5], "OpenTaskManagerWindow"));
static_assert(SlotIs<WebViewSlots>(WebViewSlots::kFirstSlot[6], "PrintToPdf"));
static_assert(SlotIs<WebViewSlots>(WebViewSlots::kFirstSlot[7], "add_IsMutedChanged"));
static_assert(SlotIs<WebViewSlots>(WebViewSlots::kFirstSlot[8],
                                   "add_IsDefaultDownloadDialogOpenChanged"));
static_assert(SlotIs<WebViewSlots>(WebViewSlots::kFirstSlot[9],
                                   "add_BasicAuthenticationRequested"));
static_assert(SlotIs<WebViewSlots>(WebViewSlots::kFirstSlot[10],
                                   "CallDevToolsProtocolMethodForSession"));
// Settles entry 0, which has no name check of its own: entry 1 is held at 61 by its name, and 61 -
// 58 leaves 3, the first slot after IUnknown.
static_assert(WebViewSlots::kFirstSlot[1] - WebViewSlots::kFirstSlot[0] == 58);
// A slot given as a bare number, independent of the constants above: _3 begins at 68 with
// TrySuspend, Resume and get_IsSuspended, which puts this method at 71.
static_assert(SlotIs<WebViewSlots>(71, "SetVirtualHostNameToFolderMapping"));

// The checks start at entry 1; entry 0 is 3 because IUnknown fills slots 0 to 2. Each name must be
// a getter, as every settings version opens with one.
static_assert(SlotIs<SettingsSlots>(SettingsSlots::kFirstSlot[1], "get_UserAgent"));
static_assert(SlotIs<SettingsSlots>(SettingsSlots::kFirstSlot[2],
                                    "get_AreBrowserAcceleratorKeysEnabled"));
static_assert(SlotIs<SettingsSlots>(SettingsSlots::kFirstSlot[3], "get_IsPasswordAutosaveEnabled"));
static_assert(SlotIs<SettingsSlots>(SettingsSlots::kFirstSlot[4], "get_IsPinchZoomEnabled"));
static_assert(SlotIs<SettingsSlots>(SettingsSlots::kFirstSlot[5], "get_IsSwipeNavigationEnabled"));
static_assert(SlotIs<SettingsSlots>(SettingsSlots::kFirstSlot[6], "get_HiddenPdfToolbarItems"));
static_assert(SlotIs<SettingsSlots>(SettingsSlots::kFirstSlot[7],
                                    "get_IsReputationCheckingRequired"));
static_assert(SlotIs<SettingsSlots>(SettingsSlots::kFirstSlot[8],
                                    "get_IsNonClientRegionSupportEnabled"));
// Setters named by bare slot number, which also holds kBoolSettings to its rule of getter plus
// one: 9 and 10 for the status bar, 37 and 38 for the last property. Slot 38 being filled shows
// that the list has all 39 names.
static_assert(SlotIs<SettingsSlots>(10, "put_IsStatusBarEnabled") &&
              SlotIs<SettingsSlots>(12, "put_AreDevToolsEnabled") &&
              SlotIs<SettingsSlots>(14, "put_AreDefaultContextMenusEnabled") &&
              SlotIs<SettingsSlots>(18, "put_IsZoomControlEnabled") &&
              SlotIs<SettingsSlots>(24, "put_AreBrowserAcceleratorKeysEnabled") &&
              SlotIs<SettingsSlots>(38, "put_IsNonClientRegionSupportEnabled"));
consteval bool IsAccessor(std::string_view method, std::string_view prefix,
                          std::string_view property) {
    // The length test makes prefix and property cover the method exactly: "get_" and
    // "IsScriptEnabled" are 4 + 15 = 19 characters, as long as "get_IsScriptEnabled". Without it a
    // property name that is merely the tail of a longer one would pass.
    return method.size() == prefix.size() + property.size() && method.starts_with(prefix) &&
           method.ends_with(property);
}
// Checks kBoolSettings row by row against the settings list, since its slots are plain numbers and
// not named constants that SlotIs could be given one at a time. The initial values are outside
// this check; the method list has nothing to compare them with.
consteval bool BoolSettingsMatchTheList() {
    for (const auto& s : kBoolSettings) {
        // The setter's slot is the higher of the two, so testing get_slot + 1 against the size
        // covers both lookups: the last row gives 38, below 39. It has to come first, because ||
        // stops there and the list is not indexed past its end.
        if (s.get_slot + 1 >= static_cast<int>(SettingsSlots::kMethods.size()) ||
            !IsAccessor(SettingsSlots::kMethods[s.get_slot], "get_", s.name) ||
            !IsAccessor(SettingsSlots::kMethods[s.get_slot + 1], "put_", s.name))
            return false;
    }
    return true;
}
// One failing row fails the whole table without saying which, so after an edit the row just
// changed is the first place to look.
static_assert(BoolSettingsMatchTheList());

// Only getters have constants for the request, so the setters between them are checked indirectly:
// a missing put_ name would move the next getter.
static_assert(SlotIs<WebResourceRequestSlots>(WebResourceRequestSlots::kGetUri, "get_Uri"));
static_assert(SlotIs<WebResourceRequestSlots>(WebResourceRequestSlots::kGetMethod, "get_Method"));
static_assert(SlotIs<WebResourceRequestSlots>(WebResourceRequestSlots::kGetContent, "get_Content"));
// Names such as get_Content occur in more than one interface. The struct given to SlotIs decides
// which list is searched, so it must be the same struct that the constant comes from.
static_assert(SlotIs<WebResourceResponseSlots>(WebResourceResponseSlots::kGetContent,
                                               "get_Content"));
static_assert(SlotIs<WebResourceResponseSlots>(WebResourceResponseSlots::kPutContent,
                                               "put_Content"));
static_assert(SlotIs<WebResourceResponseSlots>(WebResourceResponseSlots::kGetStatusCode,
                                               "get_StatusCode"));
static_assert(SlotIs<WebResourceResponseSlots>(WebResourceResponseSlots::kPutStatusCode,
                                               "put_StatusCode"));
static_assert(SlotIs<WebResourceResponseSlots>(WebResourceResponseSlots::kGetReasonPhrase,
                                               "get_ReasonPhrase"));
static_assert(SlotIs<WebResourceResponseSlots>(WebResourceResponseSlots::kPutReasonPhrase,
                                               "put_ReasonPhrase"));
// get_Response and put_Response are both checked because they differ only in the prefix and stand
// at 4 and 5.
static_assert(SlotIs<WebResourceRequestedArgsSlots>(WebResourceRequestedArgsSlots::kGetRequest,
                                                    "get_Request"));
static_assert(SlotIs<WebResourceRequestedArgsSlots>(WebResourceRequestedArgsSlots::kGetResponse,
                                                    "get_Response"));
static_assert(SlotIs<WebResourceRequestedArgsSlots>(WebResourceRequestedArgsSlots::kPutResponse,
                                                    "put_Response"));
// Slot 7 is the last of this list's eight, so the assert also depends on GetDeferral still being
// listed before it.
static_assert(SlotIs<WebResourceRequestedArgsSlots>(
    WebResourceRequestedArgsSlots::kGetResourceContext, "get_ResourceContext"));
// The JSON and string getters are neighbours with the same signature, a pointer to a string, so a
// swap would still run and only return the wrong form of the message.
static_assert(SlotIs<WebMessageReceivedArgsSlots>(WebMessageReceivedArgsSlots::kGetSource,
                                                  "get_Source"));
static_assert(SlotIs<WebMessageReceivedArgsSlots>(WebMessageReceivedArgsSlots::kGetWebMessageAsJson,
                                                  "get_WebMessageAsJson"));
static_assert(SlotIs<WebMessageReceivedArgsSlots>(
    WebMessageReceivedArgsSlots::kTryGetWebMessageAsString, "TryGetWebMessageAsString"));
// IsUserInitiated and IsRedirected likewise share a signature, and nothing but these names would
// show them exchanged.
static_assert(SlotIs<NavigationStartingArgsSlots>(NavigationStartingArgsSlots::kGetUri, "get_Uri"));
static_assert(SlotIs<NavigationStartingArgsSlots>(NavigationStartingArgsSlots::kGetIsUserInitiated,
                                                  "get_IsUserInitiated"));
static_assert(SlotIs<NavigationStartingArgsSlots>(NavigationStartingArgsSlots::kGetIsRedirected,
                                                  "get_IsRedirected"));
static_assert(SlotIs<NavigationStartingArgsSlots>(NavigationStartingArgsSlots::kGetCancel,
                                                  "get_Cancel"));
static_assert(SlotIs<NavigationStartingArgsSlots>(NavigationStartingArgsSlots::kPutCancel,
                                                  "put_Cancel"));
static_assert(SlotIs<NavigationStartingArgsSlots>(NavigationStartingArgsSlots::kGetNavigationId,
                                                  "get_NavigationId"));
// get_Uri is slot 3 here as it is for a navigation, but the two interfaces part after that, so
// each needs its full set of checks.
static_assert(SlotIs<NewWindowRequestedArgsSlots>(NewWindowRequestedArgsSlots::kGetUri, "get_Uri"));
static_assert(SlotIs<NewWindowRequestedArgsSlots>(NewWindowRequestedArgsSlots::kPutHandled,
                                                  "put_Handled"));
static_assert(SlotIs<NewWindowRequestedArgsSlots>(NewWindowRequestedArgsSlots::kGetHandled,
                                                  "get_Handled"));
static_assert(SlotIs<NewWindowRequestedArgsSlots>(NewWindowRequestedArgsSlots::kGetIsUserInitiated,
                                                  "get_IsUserInitiated"));
// Continues the check of get_MenuItems made near the top of the asserts; with these, all five
// constants of the struct are covered.
static_assert(SlotIs<ContextMenuRequestedArgsSlots>(
    ContextMenuRequestedArgsSlots::kGetContextMenuTarget, "get_ContextMenuTarget"));
static_assert(SlotIs<ContextMenuRequestedArgsSlots>(ContextMenuRequestedArgsSlots::kGetLocation,
                                                    "get_Location"));
static_assert(SlotIs<ContextMenuRequestedArgsSlots>(ContextMenuRequestedArgsSlots::kPutHandled,
                                                    "put_Handled"));
static_assert(SlotIs<ContextMenuRequestedArgsSlots>(ContextMenuRequestedArgsSlots::kGetHandled,
                                                    "get_Handled"));
// Slot 3 of 4, the whole of what this interface adds.
static_assert(SlotIs<ProcessFailedArgsSlots>(ProcessFailedArgsSlots::kGetProcessFailedKind,
                                             "get_ProcessFailedKind"));
// Every method after IUnknown is checked for the target. Several return a BOOL and several a
// string, so neighbours within a pair differ in type, but the same kind of getter two slots away
// does not, and a shift by a whole pair would go unnoticed at the call.
static_assert(SlotIs<ContextMenuTargetSlots>(ContextMenuTargetSlots::kGetKind, "get_Kind"));
static_assert(SlotIs<ContextMenuTargetSlots>(ContextMenuTargetSlots::kGetIsEditable,
                                             "get_IsEditable"));
static_assert(SlotIs<ContextMenuTargetSlots>(ContextMenuTargetSlots::kGetIsRequestedForMainFrame,
                                             "get_IsRequestedForMainFrame"));
static_assert(SlotIs<ContextMenuTargetSlots>(ContextMenuTargetSlots::kGetPageUri, "get_PageUri"));
static_assert(SlotIs<ContextMenuTargetSlots>(ContextMenuTargetSlots::kGetFrameUri, "get_FrameUri"));
static_assert(SlotIs<ContextMenuTargetSlots>(ContextMenuTargetSlots::kGetHasLinkUri,
                                             "get_HasLinkUri"));
static_assert(SlotIs<ContextMenuTargetSlots>(ContextMenuTargetSlots::kGetLinkUri, "get_LinkUri"));
static_assert(SlotIs<ContextMenuTargetSlots>(ContextMenuTargetSlots::kGetHasLinkText,
                                             "get_HasLinkText"));
static_assert(SlotIs<ContextMenuTargetSlots>(ContextMenuTargetSlots::kGetLinkText, "get_LinkText"));
static_assert(SlotIs<ContextMenuTargetSlots>(ContextMenuTargetSlots::kGetHasSourceUri,
                                             "get_HasSourceUri"));
static_assert(SlotIs<ContextMenuTargetSlots>(ContextMenuTargetSlots::kGetSourceUri,
                                             "get_SourceUri"));
static_assert(SlotIs<ContextMenuTargetSlots>(ContextMenuTargetSlots::kGetHasSelection,
                                             "get_HasSelection"));
static_assert(SlotIs<ContextMenuTargetSlots>(ContextMenuTargetSlots::kGetSelectionText,
                                             "get_SelectionText"));

}  // namespace fake_webview2
