/*
 * Runs the undecorated GTK window whose web view shows the embedded interface. Run opens the
 * display, builds the window and view, loads the page and stays in the GTK loop until the window
 * is destroyed. Page messages come in through the "shell" script handler and are dispatched with
 * the shell operations and the bridge table; replies and events go back as scripts through
 * Deliver. The public operations hand their GTK work to OnMainThread, and that work looks at
 * window_ or view_ again when it runs, because the window may be gone by then.
 */
#include "shell/gtk/gtk_window_shell.h"

#include <glib/gstdio.h>

#include <cstring>

#include "build/build_info.h"
#include "logger/logger.h"
#include "shell/gtk/app_scheme.h"
#include "shell/gtk/glib_log.h"
#include "shell/gtk/main_thread.h"
#include "shell/gtk/window_icon.h"
#include "shell/page_dispatch.h"
#include "shell/page_message.h"

namespace tarnholt::shell {

std::unique_ptr<WindowShell> WindowShell::Create() {
    return std::make_unique<gtk::GtkWindowShell>();
}

// Desktops differ in how another program's window could be found; the holder
// answering the hand-over is taken as the sign that it shows one.
bool WindowShell::LauncherWindowOpen() {
    return true;
}

}  // namespace tarnholt::shell

namespace tarnholt::shell::gtk {
namespace {

// Unpacks 0xRRGGBB into opaque channels from 0 to 1: 0xFF8000 gives red 1.0, green 128/255 (about
// 0.5) and blue 0.
GdkRGBA Rgba(unsigned color) {
    return {((color >> 16) & 0xff) / 255.0, ((color >> 8) & 0xff) / 255.0, (color & 0xff) / 255.0,
            1.0};
}

void PaintWindowBackground(unsigned color) {
    // Without this GTK shows its own grey until the page has drawn.
    char css[64];
    // The mask and the zero padding always give the six digits CSS expects: 0x1A2B becomes
    // #001A2B.
    std::snprintf(css, sizeof css, "window { background-color: #%06X; }", color & 0xffffff);
    GtkCssProvider* provider = gtk_css_provider_new();
    gtk_css_provider_load_from_data(provider, css, -1, nullptr);
    gtk_style_context_add_provider_for_screen(gdk_screen_get_default(),
                                              GTK_STYLE_PROVIDER(provider),
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    // The screen holds its own reference to the provider, so the style outlives this one.
    g_object_unref(provider);
}

// The standard menu keeps only editing actions: no navigation, reload or
// page actions that would break the single-page interface.
bool KeepInMenu(WebKitContextMenuAction action) {
    switch (action) {
        case WEBKIT_CONTEXT_MENU_ACTION_COPY:
        case WEBKIT_CONTEXT_MENU_ACTION_CUT:
        case WEBKIT_CONTEXT_MENU_ACTION_PASTE:
        case WEBKIT_CONTEXT_MENU_ACTION_PASTE_AS_PLAIN_TEXT:
        case WEBKIT_CONTEXT_MENU_ACTION_DELETE:
        case WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL:
        case WEBKIT_CONTEXT_MENU_ACTION_INPUT_METHODS:
        case WEBKIT_CONTEXT_MENU_ACTION_UNICODE:
        case WEBKIT_CONTEXT_MENU_ACTION_INSERT_EMOJI:
        case WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS:
        case WEBKIT_CONTEXT_MENU_ACTION_NO_GUESSES_FOUND:
        case WEBKIT_CONTEXT_MENU_ACTION_IGNORE_SPELLING:
        case WEBKIT_CONTEXT_MENU_ACTION_LEARN_SPELLING:
        case WEBKIT_CONTEXT_MENU_ACTION_COPY_LINK_TO_CLIPBOARD:
        case WEBKIT_CONTEXT_MENU_ACTION_NO_ACTION:  // separators, tidied below
            return true;
        // The inspector item also needs the developer extras setting made in CreateWindow, without
        // which WebKit does not offer it.
        case WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT: return build::IsDevBuild();
        // An allow list: an action that a newer WebKitGTK adds stays out of the menu until it is
        // named above.
        default: return false;
    }
}

// Leaves separators only between real items. With S for a separator, the menu S A S S B S becomes
// A S B S in the loop, and the check after it removes the last S.
void TidySeparators(WebKitContextMenu* menu) {
    bool previous_was_separator = true;  // drops leading ones
    for (guint i = 0; i < webkit_context_menu_get_n_items(menu);) {
        WebKitContextMenuItem* item = webkit_context_menu_get_item_at_position(menu, i);
        const bool separator = webkit_context_menu_item_is_separator(item);
        if (separator && previous_was_separator) {
            // The next item moves into position i, so the index must not advance here.
            webkit_context_menu_remove(menu, item);
            continue;
        }
        previous_was_separator = separator;
        ++i;
    }
    // The loop leaves at most one separator at the end, so a single check is enough. A menu made
    // of separators alone is already empty by now.
    const guint n = webkit_context_menu_get_n_items(menu);
    if (n > 0) {
        WebKitContextMenuItem* last = webkit_context_menu_get_item_at_position(menu, n - 1);
        if (webkit_context_menu_item_is_separator(last)) webkit_context_menu_remove(menu, last);
    }
}

// The icon is optional: if the PNG cannot be decoded, the window goes on without it.
void SetIcon(GtkWindow* window) {
    const std::string_view png = WindowIconPng();
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
    if (!loader) return;
    // The image is complete only once the loader is closed, so both calls must succeed before the
    // pixbuf is used.
    if (gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(png.data()), png.size(),
                                nullptr) &&
        gdk_pixbuf_loader_close(loader, nullptr)) {
        // The pixbuf belongs to the loader. The window takes its own reference, so releasing the
        // loader below does not take the icon away.
        if (GdkPixbuf* icon = gdk_pixbuf_loader_get_pixbuf(loader))
            gtk_window_set_icon(window, icon);
    }
    g_object_unref(loader);
}

// How far, in pixels, the pointer moves with a button held before a press
// counts as a drag.
int DragThreshold() {
    // Stays the answer if the property cannot be read.
    gint pixels = 8;
    g_object_get(gtk_settings_get_default(), "gtk-dnd-drag-threshold", &pixels, nullptr);
    return pixels;
}

// Whether `button` is down now, as the display server sees it: a request to
// move that arrives after the release must not start a move nobody holds.
bool ButtonHeld(GtkWidget* window, int button) {
    GdkWindow* surface = gtk_widget_get_window(window);
    GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(window));
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    // The surface is null until the window is realized, and a seat may have no pointer. GDK has
    // state masks for buttons 1 to 5 only, so any other button counts as not held.
    if (!surface || !pointer || button < 1 || button > 5) return false;
    GdkModifierType state{};
    gdk_window_get_device_position(surface, pointer, nullptr, nullptr, &state);
    // The button masks are consecutive bits: button 3 shifts GDK_BUTTON1_MASK by 2, which is
    // GDK_BUTTON3_MASK.
    return (state & (GDK_BUTTON1_MASK << (button - 1))) != 0;
}

// Editing actions the menu always offers where the page allows it at all:
// text marked as selectable has no other menu.
void OfferCopyAndSelectAll(WebKitContextMenu* menu) {
    // Looks at what is left after the filtering in OnContextMenu and adds only what is missing, so
    // neither action appears twice. Copy goes to the top and Select All to the bottom.
    bool copy = false, select_all = false;
    for (GList* it = webkit_context_menu_get_items(menu); it; it = it->next) {
        const auto action = webkit_context_menu_item_get_stock_action(
            static_cast<WebKitContextMenuItem*>(it->data));
        copy = copy || action == WEBKIT_CONTEXT_MENU_ACTION_COPY;
        select_all = select_all || action == WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL;
    }
    if (!copy)
        webkit_context_menu_prepend(
            menu, webkit_context_menu_item_new_from_stock_action(WEBKIT_CONTEXT_MENU_ACTION_COPY));
    if (!select_all)
        webkit_context_menu_append(menu, webkit_context_menu_item_new_from_stock_action(
                                             WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL));
}

// A null text matches nothing, so callers can pass an address that WebKit did not supply. Letter
// case counts.
bool StartsWith(const char* text, const char* prefix) {
    return text && std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

}  // namespace

// Destroying a std::thread that is still joinable terminates the program, so a startup thread that
// Run has not joined is waited for here.
GtkWindowShell::~GtkWindowShell() {
    if (startup_.joinable()) startup_.join();
}

Status GtkWindowShell::Run(const WindowSettings& settings, const bridge::BridgeTable& bridge) {
    // Kept by address, so the table must live as long as page messages can arrive.
    bridge_ = &bridge;
    // Comes before GTK starts, so that messages from its initialisation reach the log too.
    RouteToolkitLog(build::IsDevBuild());
    // Unlike gtk_init, this returns on failure instead of ending the process, which lets the
    // caller report the error.
    if (!gtk_init_check(nullptr, nullptr)) return Fail("cannot open the display");
    // Covers what GTK draws itself, such as menus and message dialogs.
    g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", TRUE, nullptr);
    TARNHOLT_RETURN_IF_ERROR(CreateWindow(settings));

    running_ = true;
    gtk_widget_show_all(window_);
    webkit_web_view_load_uri(view_, kIndexAddress);
    // Has its own thread, so slow startup work does not keep the window from drawing.
    if (settings.on_startup) startup_ = std::thread(settings.on_startup);
    // Blocks until OnDestroy calls gtk_main_quit.
    gtk_main();
    running_ = false;

    // Joined before on_shutdown, so shutdown work never overlaps with startup work. Closing the
    // window early therefore still waits for startup to finish.
    if (startup_.joinable()) startup_.join();
    if (settings.on_shutdown) settings.on_shutdown();
    return {};
}

// The caller owns the returned context and must release it.
WebKitWebContext* GtkWindowShell::CreateContext(const WindowSettings& settings) {
    WebKitWebsiteDataManager* data = nullptr;
    if (!settings.data_dir.empty()) {
        // Mode 0700 keeps the page's stored data to the current user.
        g_mkdir_with_parents(settings.data_dir.c_str(), 0700);
        const std::string cache = settings.data_dir + "/cache";
        data = webkit_website_data_manager_new("base-data-directory", settings.data_dir.c_str(),
                                               "base-cache-directory", cache.c_str(), nullptr);
    } else {
        // With no data directory the session lives in memory and leaves nothing on disk.
        data = webkit_website_data_manager_new_ephemeral();
    }
    WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
    g_object_unref(data);
    // This model caches the least, and the interface is already served from memory.
    webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    // Must be done before the view loads kIndexAddress, or that load finds no handler for the
    // scheme.
    RegisterAppScheme(context);
    if (settings.automation) {
        webkit_web_context_set_automation_allowed(context, TRUE);
        g_signal_connect(context, "automation-started", G_CALLBACK(OnAutomationStarted), this);
    }
    return context;
}

Status GtkWindowShell::CreateWindow(const WindowSettings& settings) {
    // Set before the window exists, so its first frame already has the right colour.
    PaintWindowBackground(settings.background);
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    if (!window_) return Fail("cannot create the window");
    gtk_window_set_title(GTK_WINDOW(window_), settings.title.c_str());
    // There is no title bar, so the page asks for moving, minimising and closing through its
    // messages.
    gtk_window_set_decorated(GTK_WINDOW(window_), FALSE);
    gtk_window_set_resizable(GTK_WINDOW(window_), FALSE);
    gtk_window_set_default_size(GTK_WINDOW(window_), settings.width, settings.height);
    gtk_window_set_position(GTK_WINDOW(window_), GTK_WIN_POS_CENTER);
    SetIcon(GTK_WINDOW(window_));

    WebKitWebContext* context = CreateContext(settings);
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    // Gives the page window.webkit.messageHandlers.shell. The detail after "::" in the signal name
    // below must be the same name.
    webkit_user_content_manager_register_script_message_handler(content, "shell");
    g_signal_connect(content, "script-message-received::shell", G_CALLBACK(OnScriptMessage), this);
    // Scripts added here run in the top frame before the page's own, so what they set is in place
    // when the interface starts. The manager keeps its own reference to each script.
    auto add_script = [content](const char* source) {
        WebKitUserScript* script =
            webkit_user_script_new(source, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
        webkit_user_content_manager_add_script(content, script);
        webkit_user_script_unref(script);
    };
    // WebKitGTK leaves backdrop blur undrawn wherever it composites without a
    // GPU, and the page cannot find out: it is told to use solid surfaces.
    add_script("document.documentElement.dataset.backdrop = 'plain';");
    // The page tells a click from a drag by the desktop's own threshold.
    add_script(DragThresholdScript(DragThreshold()).c_str());
    if (!settings.page_setup_script.empty()) add_script(settings.page_setup_script.c_str());
    // These properties can be set only while the view is being constructed, so the scripts,
    // handler and context have to be ready by now.
    view_ = WEBKIT_WEB_VIEW(
        g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content,
                     "is-controlled-by-automation", settings.automation, nullptr));
    // The view holds its own references to both objects from here on.
    g_object_unref(content);
    g_object_unref(context);
    if (!view_) return Fail("cannot create the web view");

    WebKitSettings* web = webkit_web_view_get_settings(view_);
    webkit_settings_set_enable_developer_extras(web, settings.developer_tools);
    webkit_settings_set_enable_back_forward_navigation_gestures(web, FALSE);
    webkit_settings_set_javascript_can_open_windows_automatically(web, FALSE);
    // The same colour as the window behind it, so no white flash shows before the page draws.
    const GdkRGBA background = Rgba(settings.background);
    webkit_web_view_set_background_color(view_, &background);
    // A window that cannot be resized takes the size its content requests rather than its default
    // size, so the view has to ask for the full size itself.
    gtk_widget_set_size_request(GTK_WIDGET(view_), settings.width, settings.height);
    // Files dropped on the window are not the page's business.
    gtk_drag_dest_unset(GTK_WIDGET(view_));

    // The container takes over the view's floating reference. Destroying the window therefore
    // destroys the view, which is why OnDestroy clears both pointers.
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
    ConnectSignals();
    // A driver ends its session by closing the view: the program ends with it.
    if (settings.automation)
        g_signal_connect(view_, "close", G_CALLBACK(+[](WebKitWebView*, gpointer shell) {
                             static_cast<GtkWindowShell*>(shell)->Quit();
                         }),
                         this);
    return {};
}

// The handlers get this object as a bare pointer, so it must outlive the window and the view.
void GtkWindowShell::ConnectSignals() {
    g_signal_connect(window_, "destroy", G_CALLBACK(OnDestroy), this);
    g_signal_connect(view_, "button-press-event", G_CALLBACK(OnButtonPress), this);
    g_signal_connect(view_, "button-release-event", G_CALLBACK(OnButtonRelease), this);
    g_signal_connect(view_, "context-menu", G_CALLBACK(OnContextMenu), this);
    g_signal_connect(view_, "decide-policy", G_CALLBACK(OnDecidePolicy), this);
    g_signal_connect(view_, "load-changed", G_CALLBACK(OnLoadChanged), this);
    // Without a reload, the window would stay blank after its web process ends. The handler needs
    // only the view, so no shell pointer is passed.
    g_signal_connect(
        view_, "web-process-terminated",
        G_CALLBACK(+[](WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer) {
            TLOG("web view process ended (reason {}); reloading the interface",
                 static_cast<int>(reason));
            webkit_web_view_load_uri(view, kIndexAddress);
        }),
        nullptr);
}

void GtkWindowShell::OnAutomationStarted(WebKitWebContext*, WebKitAutomationSession* session,
                                         gpointer self) {
    // The driver matches its browserName against this name.
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, kAutomationName);
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    // The session drives our one view instead of opening its own.
    g_signal_connect(session, "create-web-view",
                     G_CALLBACK(+[](WebKitAutomationSession*, gpointer shell) -> WebKitWebView* {
                         return static_cast<GtkWindowShell*>(shell)->view_;
                     }),
                     self);
}

void GtkWindowShell::OnScriptMessage(WebKitUserContentManager*, WebKitJavascriptResult* result,
                                     gpointer self) {
    JSCValue* value = webkit_javascript_result_get_js_value(result);
    // Any JavaScript value is turned into text here, and an object becomes "[object Object]", so
    // the page has to serialise its messages itself. The returned string is ours to free.
    char* text = jsc_value_to_string(value);
    static_cast<GtkWindowShell*>(self)->OnPageMessage(text ? text : "");
    g_free(text);
}

void GtkWindowShell::OnPageMessage(const std::string& text) {
    const ShellOperations operations{
        .minimise = [this] { Minimise(); },
        .quit = [this] { Quit(); },
        .open = [this](const std::string& url) { OpenExternal(url); },
        .drag = [this] { StartDrag(); },
    };
    // The reply goes through OnMainThread because Deliver uses the web view, which GTK allows only
    // on its own thread. The message is captured by value, since the reply may run after this call
    // has returned.
    DispatchPageMessage(text, *bridge_, operations, [this](std::string message) {
        OnMainThread([this, message] { Deliver(message); });
    });
}

// Messages that come before the first page is committed, or after the window is destroyed, are
// dropped and not kept for later.
void GtkWindowShell::Deliver(const std::string& message) {
    if (!view_ || !page_loaded_) return;
    const std::string script = DeliveryScript(message);
    // The null world name runs the script in the page's own world, where it can reach the page's
    // functions. No callback is given, so a script that fails goes unnoticed here.
    webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()),
                                        nullptr, nullptr, nullptr, nullptr, nullptr);
}

void GtkWindowShell::StartDrag() {
    // The page asks once the pointer has left the threshold with the button
    // held; by the time the request arrives the button may be up again.
    if (!window_ || press_.button == 0 || !ButtonHeld(window_, press_.button)) return;
    // From the press, so the point first grabbed stays under the pointer.
    gtk_window_begin_move_drag(GTK_WINDOW(window_), press_.button, press_.x, press_.y, press_.time);
    // One press starts at most one move. The window manager takes the pointer during the move, so
    // the release may never reach OnButtonRelease.
    press_ = {};
}

gboolean GtkWindowShell::OnButtonPress(GtkWidget*, GdkEventButton* event, gpointer self) {
    // Kept for a drag the page may ask for; the page still gets the press.
    auto* shell = static_cast<GtkWindowShell*>(self);
    // GDK reports double and triple clicks as extra events beside the plain presses, and those are
    // skipped. The position is kept in root coordinates because gtk_window_begin_move_drag expects
    // them.
    if (event->type == GDK_BUTTON_PRESS)
        shell->press_ = {static_cast<int>(event->button), static_cast<int>(event->x_root),
                         static_cast<int>(event->y_root), event->time};
    return FALSE;
}

gboolean GtkWindowShell::OnButtonRelease(GtkWidget*, GdkEventButton* event, gpointer self) {
    auto* shell = static_cast<GtkWindowShell*>(self);
    // Only the remembered button clears the press: after pressing 1 and then 3, press_ holds 3,
    // and releasing 1 leaves it alone.
    if (static_cast<int>(event->button) == shell->press_.button) shell->press_ = {};
    return FALSE;
}

gboolean GtkWindowShell::OnContextMenu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*,
                                       WebKitHitTestResult*, gpointer) {
    // The page has already refused the menu where it is not allowed; here it
    // only loses what does not belong in a single-page program.
    GList* items = g_list_copy(webkit_context_menu_get_items(menu));
    // Walks a shallow copy, because removing an item changes the menu's own list.
    for (GList* it = items; it; it = it->next) {
        auto* item = static_cast<WebKitContextMenuItem*>(it->data);
        if (!KeepInMenu(webkit_context_menu_item_get_stock_action(item)))
            webkit_context_menu_remove(menu, item);
    }
    g_list_free(items);
    // The order matters: items are removed, then added, and separators are tidied last, since both
    // steps can leave them at an edge or side by side.
    OfferCopyAndSelectAll(menu);
    TidySeparators(menu);
    // TRUE keeps WebKit from showing the menu.
    return webkit_context_menu_get_n_items(menu) == 0;
}

gboolean GtkWindowShell::OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                                        WebKitPolicyDecisionType type, gpointer self) {
    // Other decisions, such as those about responses, are left to WebKit's default handling.
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
        type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
        return FALSE;
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    const bool in_app =
        StartsWith(uri, "app:") || StartsWith(uri, "about:") || StartsWith(uri, "data:");
    // A new-window request is refused even for an in-app address, as there is only one view. A
    // link to app: with a new target therefore does nothing, while an https link goes on to
    // OpenExternal.
    if (in_app && type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
    // Everything else leaves the window: web addresses go to the browser.
    webkit_policy_decision_ignore(decision);
    // Addresses that are not external, such as file:, are dropped without being opened anywhere.
    // TRUE tells WebKit that the decision has been made.
    if (uri && IsExternalAddress(uri)) static_cast<GtkWindowShell*>(self)->OpenExternal(uri);
    return TRUE;
}

void GtkWindowShell::OnLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
    // From the commit on, the new document has replaced the blank one, so a delivered script runs
    // in the interface.
    if (event == WEBKIT_LOAD_COMMITTED) static_cast<GtkWindowShell*>(self)->page_loaded_ = true;
}

void GtkWindowShell::OnDestroy(GtkWidget*, gpointer self) {
    auto* shell = static_cast<GtkWindowShell*>(self);
    // Work already posted to the main thread may still run after this, and it recognises a closed
    // window by these null pointers.
    shell->window_ = nullptr;
    shell->view_ = nullptr;
    gtk_main_quit();
}

void GtkWindowShell::Emit(const std::string& event, const nlohmann::json& values) {
    // The message is built on the calling thread, so the caller's event and values need not
    // outlive the call.
    OnMainThread([this, message = EventMessage(event, values)] { Deliver(message); });
}

void GtkWindowShell::Quit() {
    OnMainThread([this] {
        // Destroying the window fires OnDestroy, which ends the loop in Run. A second Quit finds a
        // null pointer and does nothing.
        if (window_) gtk_widget_destroy(window_);
    });
}

void GtkWindowShell::ToForeground() {
    OnMainThread([this] {
        if (!window_) return;
        // A minimised window has to be restored and a hidden one shown before it can be raised.
        gtk_window_deiconify(GTK_WINDOW(window_));
        gtk_widget_show(window_);
        gtk_window_present_with_time(GTK_WINDOW(window_), GDK_CURRENT_TIME);
        // Gives the keyboard to the page at once, without a click.
        if (view_) gtk_widget_grab_focus(GTK_WIDGET(view_));
    });
}

void GtkWindowShell::ShowMessage(MessageKind kind, const std::string& title,
                                 const std::string& text) {
    // Everything is captured by value, because the caller's strings may be gone when the dialog is
    // built.
    OnMainThread([this, kind, title, text] {
        const GtkMessageType type = kind == MessageKind::kError     ? GTK_MESSAGE_ERROR
                                    : kind == MessageKind::kWarning ? GTK_MESSAGE_WARNING
                                                                    : GTK_MESSAGE_INFO;
        // A hidden or destroyed window cannot own the dialog, which then stands alone.
        GtkWindow* owner =
            window_ && gtk_widget_get_visible(window_) ? GTK_WINDOW(window_) : nullptr;
        // The "%s" format keeps percent signs in the text from being read as format directives.
        GtkWidget* dialog = gtk_message_dialog_new(
            owner, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT), type,
            GTK_BUTTONS_OK, "%s", text.c_str());
        gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
        gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
        // Any response, including closing the dialog, destroys it. Nothing waits for the answer,
        // so ShowMessage does not block its caller.
        g_signal_connect(dialog, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
        gtk_widget_show(dialog);
    });
}

void GtkWindowShell::Minimise() {
    OnMainThread([this] {
        if (window_) gtk_window_iconify(GTK_WINDOW(window_));
    });
}

void GtkWindowShell::OpenExternal(const std::string& url) {
    // Page messages and refused navigations both come through here, so this check limits what
    // reaches the desktop to http, https and mailto.
    if (!IsExternalAddress(url)) {
        TLOG("open external refused: {}", url);
        return;
    }
    TLOG("open external: {}", url);
    OnMainThread([this, url] {
        GError* error = nullptr;
        // The parent may be null, so an address still opens after the window is gone. Failure is
        // only logged, as the caller has already moved on.
        if (!gtk_show_uri_on_window(window_ ? GTK_WINDOW(window_) : nullptr, url.c_str(),
                                    GDK_CURRENT_TIME, &error)) {
            TLOG("open external {}: {}", url, error ? error->message : "unknown error");
            if (error) g_error_free(error);
        }
    });
}

}  // namespace tarnholt::shell::gtk
