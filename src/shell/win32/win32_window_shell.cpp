/*
 * Opens the launcher's window, keeps a WebView2 view inside it and pumps messages until the window
 * is destroyed. Run goes through the whole life in order: runtime, COM, window, view, message
 * loop, teardown. Work from other threads and from the view's callbacks goes through Post into a
 * queue guarded by queue_mu_, and a posted kRunQueued message makes the window's thread run it. A
 * view that fails or loses its browser is either opened again or ends in GiveUp, which destroys
 * the window and so the loop. Destroying the window also closes the queue, and later tasks are
 * dropped.
 */
#include "shell/win32/win32_window_shell.h"

#include <dwmapi.h>
#include <objbase.h>
#include <shellapi.h>

#include <algorithm>

#include <fmt/format.h>

#include "build/build_info.h"
#include "logger/logger.h"
#include "platform/utf16_win.h"
#include "resource_ids.h"
#include "shell/page_dispatch.h"
#include "shell/page_message.h"
#include "shell/win32/dpi.h"
#include "shell/win32/runtime_offer.h"

namespace tarnholt::shell {

std::unique_ptr<WindowShell> WindowShell::Create() {
    return std::make_unique<win32::Win32WindowShell>();
}

// Looks for the class alone, whatever the title, so a launcher whose window is not made yet or
// already destroyed counts as not open.
bool WindowShell::LauncherWindowOpen() {
    return ::FindWindowW(win32::kWindowClass, nullptr) != nullptr;
}

}  // namespace tarnholt::shell

namespace tarnholt::shell::win32 {
namespace {

using platform::Utf16;

// Carries no task of its own: it only tells the window's thread to look at the queue, so an extra
// one does no harm.
constexpr UINT kRunQueued = WM_APP + 1;
constexpr UINT kBeginDrag = WM_APP + 2;
constexpr UINT_PTR kReopenViewTimer = 1;
// After a self-update the old launcher's browser may hold the data folder for
// a moment while it shuts down.
constexpr auto kFolderBusyPatience = std::chrono::seconds(5);
// Within five seconds of patience this allows about twenty tries, fewer by the time each failed
// creation takes.
constexpr UINT kFolderBusyRetryMs = 250;
constexpr const wchar_t* kErrorTitle = L"Tarnholt Launcher";
// A browser that keeps ending is not brought back for ever.
constexpr size_t kMostBrowserExits = 3;
constexpr auto kBrowserExitWindow = std::chrono::minutes(1);
constexpr const char* kViewDidNotStart =
    "Не удалось открыть окно лаунчера: компонент Microsoft Edge WebView2 Runtime не запустился.";
// DWMWA_USE_IMMERSIVE_DARK_MODE; 19 before Windows 10 build 19041.
constexpr DWORD kDarkModeAttribute = 20;
constexpr DWORD kDarkModeAttributeOld = 19;
// The low bits of SC_MOVE say how the move began: with HTCAPTION it follows the mouse as if the
// caption had been pressed, while SC_MOVE alone waits for the arrow keys.
constexpr WPARAM kMoveWithMouse = SC_MOVE | HTCAPTION;

// The settings hold 0xRRGGBB but a COLORREF is 0x00BBGGRR, so the bytes change places: 0x1A1D27
// becomes 0x00271D1A.
COLORREF Colour(unsigned rgb) {
    return RGB((rgb >> 16) & 0xff, (rgb >> 8) & 0xff, rgb & 0xff);
}

// Tries the current attribute number and turns to the older one only when the system refuses it.
// If both fail the window simply keeps its default frame colours.
void UseDarkFrame(HWND window) {
    const BOOL dark = TRUE;
    if (FAILED(::DwmSetWindowAttribute(window, kDarkModeAttribute, &dark, sizeof dark)))
        ::DwmSetWindowAttribute(window, kDarkModeAttributeOld, &dark, sizeof dark);
}

// One pixel of frame inside the client area keeps the system's shadow on a
// window without a border.
void KeepShadow(HWND window) {
    const MARGINS margins{1, 1, 1, 1};
    ::DwmExtendFrameIntoClientArea(window, &margins);
}

// The work area of the monitor the window is on, or the primary one.
RECT Centred(HWND window, int width, int height) {
    MONITORINFO info{};
    // GetMonitorInfoW fails unless the size is filled in first.
    info.cbSize = sizeof info;
    HMONITOR monitor = ::MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY);
    // Used when the monitor cannot be read: an area as large as the window itself puts it at 0, 0.
    RECT area{0, 0, width, height};
    if (::GetMonitorInfoW(monitor, &info)) area = info.rcWork;
    // A 900 by 600 window in a work area of 1920 by 1040 at 0, 0 lands at x = 510, y = 220. One
    // larger than the area gets a negative offset and overhangs both sides equally.
    const int x = area.left + ((area.right - area.left) - width) / 2;
    const int y = area.top + ((area.bottom - area.top) - height) / 2;
    return {x, y, x + width, y + height};
}

// Half the drag rectangle: the system counts a drag once the pointer leaves
// a rectangle of that size centred on the press.
int DragThreshold() {
    // Takes the larger of the two directions, as the page gets a single number: with both metrics
    // at 4 the result is 2.
    return std::max(::GetSystemMetrics(SM_CXDRAG), ::GetSystemMetrics(SM_CYDRAG)) / 2;
}

// The page asks for a move once the pointer has left the threshold with the
// button held; by the time the request arrives the button may be up again,
// and a move started then would follow the pointer until the next click.
bool PrimaryButtonHeld() {
    // GetAsyncKeyState reads the physical buttons, so for a player who has swapped them the
    // primary one is the right button.
    const int key = ::GetSystemMetrics(SM_SWAPBUTTON) ? VK_RBUTTON : VK_LBUTTON;
    // The high bit means the button is down at this moment.
    return (::GetAsyncKeyState(key) & 0x8000) != 0;
}

UINT MessageIcon(MessageKind kind) {
    switch (kind) {
        case MessageKind::kWarning: return MB_ICONWARNING;
        case MessageKind::kError: return MB_ICONERROR;
        default: return MB_ICONINFORMATION;
    }
}

}  // namespace

Win32WindowShell::~Win32WindowShell() {
    // Destroying a std::thread that is still joinable ends the process, so the start-up thread is
    // waited for here if Run has not joined it already.
    if (startup_.joinable()) startup_.join();
}

Status Win32WindowShell::Run(const WindowSettings& settings, const bridge::BridgeTable& bridge) {
    // Only the address is kept, so the table must stay alive while page messages can arrive.
    bridge_ = &bridge;
    // Awareness has to be settled before the first window exists, and the sizes computed later
    // rely on it.
    MakeProcessDpiAware();
    // Both runtime steps come before COM is set up, so an error in either can return at once with
    // nothing to undo.
    TARNHOLT_ASSIGN_OR_RETURN(auto runtime,
                              EnsureRuntime({.installer_url = settings.runtime_installer_url,
                                             .require_microsoft_signature = !build::IsDevBuild()}));
    TARNHOLT_ASSIGN_OR_RETURN(auto entry, LoadRuntime(runtime));

    // WebView2 needs a single-threaded apartment whose thread pumps messages; its callbacks then
    // arrive on this thread. From here on each path must reach CoUninitialize at the end.
    if (FAILED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)))
        return Fail("COM could not be set up on the window's thread");
    Status result = OpenWindow(settings);
    if (result) {
        // Returns no status: a view that cannot be made reports through OnViewFailed, which only
        // sets a timer or queues GiveUp, so it is fine for that to happen before the loop runs.
        StartWebView(settings, entry);
        ::ShowWindow(window_, SW_SHOWNORMAL);
        ::UpdateWindow(window_);
        RunQueued();  // what was asked before the window existed, a quit among it
        if (settings.on_startup) startup_ = std::thread(settings.on_startup);

        MSG message;
        // Zero stands for WM_QUIT and -1 for an error; comparing with > 0 ends the loop on both.
        while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
            ::TranslateMessage(&message);
            ::DispatchMessageW(&message);
        }
        // on_shutdown must not overlap on_startup, so a window closed early waits here until
        // start-up has returned.
        if (startup_.joinable()) startup_.join();
        if (settings.on_shutdown) settings.on_shutdown();
        // After GiveUp the loop ends just as it does when the player closes the window; only
        // view_failure_ tells the two apart.
        if (view_failure_) result = Fail(*view_failure_);
    }
    // The view holds COM pointers and sits in the window, so it goes before both the window and
    // COM.
    view_.reset();
    // Already null after an ordinary close, since WM_NCDESTROY clears it.
    if (window_) ::DestroyWindow(window_);
    if (background_) ::DeleteObject(background_);
    ::CoUninitialize();
    return result;
}

// On failure whatever was made so far stays in the members, and Run's teardown releases it.
Status Win32WindowShell::OpenWindow(const WindowSettings& settings) {
    HINSTANCE instance = ::GetModuleHandleW(nullptr);
    background_ = ::CreateSolidBrush(Colour(settings.background));
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.lpfnWndProc = WindowProc;
    window_class.hInstance = instance;
    window_class.hIcon = ::LoadIconW(instance, MAKEINTRESOURCEW(TARNHOLT_ICON_ID));
    window_class.hIconSm = window_class.hIcon;
    window_class.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    window_class.hbrBackground = background_;
    window_class.lpszClassName = kWindowClass;
    if (!::RegisterClassExW(&window_class) && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        return Fail("the window class could not be registered");

    // The caption and system menu give the taskbar button its minimise and
    // restore, and Alt+F4; the frame itself is never drawn.
    const DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
    // Which monitor the window will open on is not known yet, so the first size uses the system's
    // DPI and PlaceFor corrects it once the window exists.
    const UINT dpi = SystemDpi();
    const int width = Scale(settings.width, dpi), height = Scale(settings.height, dpi);
    // `this` travels in the creation parameters to WindowProc, so messages sent while this call is
    // still running already reach Handle.
    window_ = ::CreateWindowExW(WS_EX_APPWINDOW, kWindowClass, Utf16(settings.title).c_str(), style,
                                CW_USEDEFAULT, CW_USEDEFAULT, width, height, nullptr, nullptr,
                                instance, this);
    if (!window_) return Fail("the window could not be created");
    logical_width_ = settings.width;
    logical_height_ = settings.height;
    PlaceFor(DpiOfWindow(window_));
    UseDarkFrame(window_);
    // The SetWindowPos call after this moves nothing: SWP_FRAMECHANGED makes the system send
    // WM_NCCALCSIZE again, where Handle turns the whole window into client area.
    KeepShadow(window_);
    ::SetWindowPos(window_, nullptr, 0, 0, 0, 0,
                   SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER);
    return {};
}

void Win32WindowShell::PlaceFor(UINT dpi) {
    // Starts from the logical size and not from the present one, so rounding does not add up over
    // repeated calls.
    const int width = Scale(logical_width_, dpi), height = Scale(logical_height_, dpi);
    const RECT place = Centred(window_, width, height);
    ::SetWindowPos(window_, nullptr, place.left, place.top, width, height,
                   SWP_NOZORDER | SWP_NOACTIVATE);
}

void Win32WindowShell::StartWebView(const WindowSettings& settings,
                                    wv2::CreateEnvironmentInternal entry) {
    // The entry point and the options are kept because OpenView needs them again for each
    // replacement view, when `settings` is no longer at hand.
    entry_ = entry;
    view_options_ = {
        .data_dir = Utf16(settings.data_dir),
        .page_setup_script = settings.page_setup_script + DragThresholdScript(DragThreshold()),
        .background = settings.background,
        .developer_tools = settings.developer_tools};
    OpenView();
}

// Must not run inside a callback of the current view, because it destroys that view; callers reach
// it through the queue or the timer.
void Win32WindowShell::OpenView() {
    // The callbacks hold `this`, which owns the view. `ready` clears folder_busy_since_, so a
    // later busy spell gets its full patience again.
    WebViewEvents events{
        .page_message = [this](const std::string& text) { OnPageMessage(text); },
        .open_external = [this](const std::string& url) { OpenExternal(url); },
        .ready = [this] { folder_busy_since_.reset(); },
        .failed = [this](const Error& error,
                         bool folder_busy) { OnViewFailed(error, folder_busy); },
        .browser_exited = [this] { OnBrowserExited(); },
    };
    // Released before the new one is made, so that two views do not exist side by side.
    view_.reset();
    view_ = std::make_unique<WebViewHost>(window_, view_options_, std::move(events));
    view_->Start(entry_);
}

void Win32WindowShell::OnViewFailed(const Error& error, bool folder_busy) {
    if (folder_busy) {
        const auto now = std::chrono::steady_clock::now();
        // Set on the first refusal only, so the patience counts from there and the log gets one
        // line per spell: a refusal after 4.9 s is tried again, one after 5.1 s is not.
        if (!folder_busy_since_) {
            folder_busy_since_ = now;
            TLOG("The web view's data folder is in use ({}); trying again for up to {} s", error,
                 kFolderBusyPatience.count());
        }
        // The old view goes from the timer, outside the runtime's callback.
        if (now - *folder_busy_since_ < kFolderBusyPatience && window_ &&
            ::SetTimer(window_, kReopenViewTimer, kFolderBusyRetryMs, nullptr))
            return;
    }
    // Reached for errors that waiting cannot cure, when patience has run out, and when no timer
    // could be set. Queued because GiveUp shows a modal box, which must not run inside the
    // runtime's callback.
    Post([this, error] { GiveUp(error, kViewDidNotStart); });
}

void Win32WindowShell::OnBrowserExited() {
    const auto now = std::chrono::steady_clock::now();
    // Exits at 0, 20 and 50 s leave three entries and end the run; with exits at 0, 40 and 70 s
    // the first has expired by the third, and the view is opened again.
    while (!browser_exits_.empty() && now - browser_exits_.front() > kBrowserExitWindow)
        browser_exits_.pop_front();
    browser_exits_.push_back(now);
    if (browser_exits_.size() >= kMostBrowserExits) {
        Post([this] {
            GiveUp(Error(fmt::format("the WebView2 browser process ended {} times within a minute",
                                     kMostBrowserExits)),
                   "Компонент Microsoft Edge WebView2 Runtime несколько раз подряд аварийно "
                   "завершился, поэтому "
                   "лаунчер будет закрыт.");
        });
        return;
    }
    // A new environment and view, once out of the runtime's callback.
    Post([this] {
        // GiveUp may have run between the posting and this moment; a view made then would go into
        // a window that is about to be destroyed.
        if (!view_failure_) OpenView();
    });
}

void Win32WindowShell::GiveUp(const Error& error, const std::string& why) {
    if (view_failure_) return;
    // Set before the box opens, because the box pumps messages: the retry timer or a queued task
    // may run meanwhile, and this is what stops them from opening a view or a second box.
    view_failure_ = error;
    ::MessageBoxW(nullptr, Utf16(why + "\n\n" + error.Message()).c_str(), kErrorTitle,
                  MB_OK | MB_ICONERROR | MB_SETFOREGROUND | MB_TOPMOST);
    // Leads through WM_DESTROY to WM_QUIT, after which Run returns the stored error.
    if (window_) ::DestroyWindow(window_);
}

void Win32WindowShell::OnPageMessage(const std::string& text) {
    const ShellOperations operations{
        .minimise = [this] { Minimise(); },
        .quit = [this] { Quit(); },
        .open = [this](const std::string& url) { OpenExternal(url); },
        // Out of the runtime's callback first: the move loop is modal.
        .drag = [this] { ::PostMessageW(window_, kBeginDrag, 0, 0); },
    };
    // A reply may come from a bridge thread, so it is queued. view_ is looked up when the task
    // runs, as the view may have been replaced or removed since the question was asked.
    DispatchPageMessage(text, *bridge_, operations, [this](std::string message) {
        Post([this, message = std::move(message)] {
            if (view_) view_->Post(message);
        });
    });
}

// Before the window exists the task just waits in the queue, and Run drains it once the window is
// up.
void Win32WindowShell::Post(std::function<void()> task) {
    HWND target = nullptr;
    {
        std::lock_guard lock(queue_mu_);
        if (closed_) return;
        queue_.push_back(std::move(task));
        // Read under the lock, since the window's thread clears it there. Should the window go
        // before the message is posted, the post fails, and WM_DESTROY has already emptied the
        // queue.
        target = window_;
    }
    if (target) ::PostMessageW(target, kRunQueued, 0, 0);
}

// Drains everything, including tasks added by the ones it runs, so later kRunQueued messages may
// find nothing to do.
void Win32WindowShell::RunQueued() {
    for (;;) {
        std::function<void()> task;
        {
            std::lock_guard lock(queue_mu_);
            if (queue_.empty()) return;
            task = std::move(queue_.front());
            queue_.pop_front();
        }
        // Runs with the lock released: a task may call Post or destroy the window, and both take
        // queue_mu_, which cannot be locked twice by one thread.
        task();
    }
}

LRESULT CALLBACK Win32WindowShell::WindowProc(HWND window, UINT message, WPARAM w, LPARAM l) {
    if (message == WM_NCCREATE) {
        auto* shell =
            static_cast<Win32WindowShell*>(reinterpret_cast<CREATESTRUCTW*>(l)->lpCreateParams);
        ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(shell));
        std::lock_guard lock(shell->queue_mu_);
        shell->window_ = window;
    }
    // Messages that come before WM_NCCREATE find no pointer yet and get the default handling.
    auto* shell = reinterpret_cast<Win32WindowShell*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    return shell ? shell->Handle(window, message, w, l) : ::DefWindowProcW(window, message, w, l);
}

LRESULT Win32WindowShell::Handle(HWND window, UINT message, WPARAM w, LPARAM l) {
    switch (message) {
        // Returning 0 with the proposed rectangle unchanged leaves no room for caption or borders.
        case WM_NCCALCSIZE:
            if (w) return 0;  // the whole window is client area
            break;
        case WM_NCHITTEST: return HTCLIENT;  // fixed size: no borders to pull
        case WM_ACTIVATE: KeepShadow(window_); break;
        case WM_SIZE:
            if (view_) view_->Resize();
            return 0;
        case WM_SETFOCUS:
            if (view_) view_->Focus();
            return 0;
        // The system's rectangle is used and not PlaceFor, which would centre the window again and
        // pull it from under a drag between monitors.
        case WM_DPICHANGED: {
            const auto* suggested = reinterpret_cast<const RECT*>(l);
            ::SetWindowPos(window_, nullptr, suggested->left, suggested->top,
                           suggested->right - suggested->left, suggested->bottom - suggested->top,
                           SWP_NOZORDER | SWP_NOACTIVATE);
            return 0;
        }
        case kRunQueued: RunQueued(); return 0;
        // A Win32 timer repeats until it is killed, so it is stopped first and serves one retry
        // per failure.
        case WM_TIMER:
            if (w != kReopenViewTimer) break;
            ::KillTimer(window, kReopenViewTimer);
            if (!view_failure_) OpenView();
            return 0;
        // The mouse capture is let go so that the system's move loop can take it. SendMessageW
        // returns when the move is over; until then that loop dispatches messages, queued tasks
        // among them.
        case kBeginDrag:
            if (!PrimaryButtonHeld()) {
                TLOG("window move not started: the button is already up");
                return 0;
            }
            ::ReleaseCapture();
            ::SendMessageW(window_, WM_SYSCOMMAND, kMoveWithMouse, 0);
            return 0;
        case WM_DESTROY: {
            // Closing and emptying under one lock leaves no gap in which Post could add a task
            // that would not run.
            std::lock_guard lock(queue_mu_);
            closed_ = true;
            queue_.clear();
            ::PostQuitMessage(0);
            return 0;
        }
        case WM_NCDESTROY: {
            std::lock_guard lock(queue_mu_);
            window_ = nullptr;
            break;
        }
        default: break;
    }
    // window_ is already null once WM_NCDESTROY has been seen.
    return ::DefWindowProcW(window, message, w, l);
}

void Win32WindowShell::Emit(const std::string& event, const nlohmann::json& values) {
    // The message is built on the caller's thread, so `values` need not outlive the call.
    Post([this, message = EventMessage(event, values)] {
        if (view_) view_->Post(message);
    });
}

void Win32WindowShell::Quit() {
    // DestroyWindow works only on the thread that made the window. A quit asked for before there
    // is one waits in the queue and takes effect in Run.
    Post([this] {
        if (window_) ::DestroyWindow(window_);
    });
}

void Win32WindowShell::ToForeground() {
    Post([this] {
        if (!window_) return;
        ::ShowWindow(window_, ::IsIconic(window_) ? SW_RESTORE : SW_SHOW);
        ::SetForegroundWindow(window_);
        ::SetFocus(window_);
        // Keyboard input belongs to the page, so the focus is passed on from the window to the
        // view.
        if (view_) view_->Focus();
    });
}

void Win32WindowShell::ShowMessage(MessageKind kind, const std::string& title,
                                   const std::string& text) {
    HWND owner = nullptr;
    {
        std::lock_guard lock(queue_mu_);
        // A hidden or missing window cannot usefully own a box, so the box then stands alone.
        owner = window_ && ::IsWindowVisible(window_) ? window_ : nullptr;
    }
    // A box of its own thread: whoever asked does not wait for the player.
    std::thread([owner, kind, title = Utf16(title), text = Utf16(text)] {
        ::MessageBoxW(owner, text.c_str(), title.c_str(),
                      MB_OK | MB_SYSTEMMODAL | MessageIcon(kind));
    }).detach();
}

void Win32WindowShell::Minimise() {
    Post([this] {
        if (window_) ::ShowWindow(window_, SW_MINIMIZE);
    });
}

void Win32WindowShell::OpenExternal(const std::string& url) {
    // Checked before queueing, so a refused address does not reach ShellExecuteW.
    if (!IsExternalAddress(url)) {
        TLOG("open external refused: {}", url);
        return;
    }
    TLOG("open external: {}", url);
    // ShellExecuteW may call on COM components, so it runs on the window's thread, where COM is
    // set up.
    Post([url = Utf16(url)] {
        ::ShellExecuteW(nullptr, L"open", url.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    });
}

}  // namespace tarnholt::shell::win32
