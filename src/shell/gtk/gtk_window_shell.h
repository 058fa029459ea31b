// The Linux window: GTK 3 with a WebKitGTK web view.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "shell/window_shell.h"

namespace tarnholt::shell::gtk {

inline constexpr const char* kAutomationName = "tarnholt";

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
    Status createWindow(const WindowSettings& settings);
    WebKitWebContext* createContext(const WindowSettings& settings);
    void connectSignals();

    // Page messages, on the main thread.
    void onPageMessage(const std::string& text);
    void deliver(const std::string& message);
    void startDrag();

    static void onAutomationStarted(WebKitWebContext*, WebKitAutomationSession* session,
                                    gpointer self);
    static void onScriptMessage(WebKitUserContentManager*, WebKitJavascriptResult* result,
                                gpointer self);
    static gboolean onButtonPress(GtkWidget*, GdkEventButton* event, gpointer self);
    static gboolean onButtonRelease(GtkWidget*, GdkEventButton* event, gpointer self);
    static gboolean onContextMenu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*,
                                  WebKitHitTestResult* hit, gpointer);
    static gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer self);
    static void onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer self);
    static void onDestroy(GtkWidget*, gpointer self);

    const bridge::BridgeTable* bridge_ = nullptr;
    GtkWidget* window_ = nullptr;
    WebKitWebView* view_ = nullptr;
    std::atomic<bool> running_{false};
    bool pageLoaded_ = false;
    std::thread startup_;

    // The last press on the page, which a drag request continues.
    struct Press {
        int button = 0;
        int x = 0, y = 0;
        guint32 time = 0;
    } press_;
};

}  // namespace tarnholt::shell::gtk
