// The Linux window: GTK 3 with a WebKitGTK web view.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "shell/window_shell.h"

namespace tarnholt::shell::gtk {

// Must equal the browserName that the automation driver asks for, so a change here needs the same
// change there.
inline constexpr const char* kAutomationName = "tarnholt";

// Run blocks its thread in the GTK loop, while the other public methods pass their GTK work to
// OnMainThread. The window, view, press and page state have no lock, so they may be touched only
// on the GTK thread.
class GtkWindowShell final : public WindowShell {
public:
    GtkWindowShell() = default;
    ~GtkWindowShell() override;

    Status Run(const WindowSettings& settings, const bridge::BridgeTable& bridge) override;

    void Emit(const std::string& event, const nlohmann::json& values) override;
    void Quit() override;
    void ToForeground() override;
    void ShowMessage(MessageKind kind, const std::string& title, const std::string& text) override;
    void Minimise() override;
    void OpenExternal(const std::string& url) override;

private:
    Status CreateWindow(const WindowSettings& settings);
    WebKitWebContext* CreateContext(const WindowSettings& settings);
    void ConnectSignals();

    // Page messages, on the main thread.
    void OnPageMessage(const std::string& text);
    // Sends one message to the page as a script, or drops it when no page is there to receive it.
    void Deliver(const std::string& message);
    // Continues the press recorded by OnButtonPress, and does nothing when that button is no
    // longer down.
    void StartDrag();

    static void OnAutomationStarted(WebKitWebContext*, WebKitAutomationSession* session,
                                    gpointer self);
    static void OnScriptMessage(WebKitUserContentManager*, WebKitJavascriptResult* result,
                                gpointer self);
    static gboolean OnButtonPress(GtkWidget*, GdkEventButton* event, gpointer self);
    static gboolean OnButtonRelease(GtkWidget*, GdkEventButton* event, gpointer self);
    static gboolean OnContextMenu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*,
                                  WebKitHitTestResult* hit, gpointer);
    static gboolean OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer self);
    static void OnLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer self);
    static void OnDestroy(GtkWidget*, gpointer self);

    // Borrowed from the caller of Run and set before the page can send anything.
    const bridge::BridgeTable* bridge_ = nullptr;
    // Null before CreateWindow and again after OnDestroy. GTK destroys the widgets, so nothing
    // here frees them.
    GtkWidget* window_ = nullptr;
    WebKitWebView* view_ = nullptr;
    std::atomic<bool> running_{false};
    // Becomes true at the first committed load; Deliver checks it.
    bool page_loaded_ = false;
    // Runs on_startup and is joined by Run before on_shutdown, or else by the destructor.
    std::thread startup_;

    // The last press on the page, which a drag request continues.
    struct Press {
        // 0 means no press is remembered, as GDK counts buttons from 1.
        int button = 0;
        // Relative to the root window, not to the view.
        int x = 0, y = 0;
        guint32 time = 0;
    } press_;
};

}  // namespace tarnholt::shell::gtk
