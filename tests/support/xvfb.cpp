/*
 * Runs a private X server as a child process and drives its windows through command-line tools.
 * The constructor reads the display number the server prints; after that the window queries, the
 * capture and the input calls go through Tool, which starts one process with DISPLAY set to that
 * number and turns its exit code into lines or nullopt. They therefore share its time limit and
 * its failure rule. The window manager is the exception: it keeps running, and the caller owns it.
 */
#include "support/xvfb.h"

#include <unistd.h>

#include <stdexcept>
#include <thread>

#include "support/temp_dir.h"

namespace tarnholt::testing {
namespace {

// Tries three fixed directories in order, without reading the PATH variable, and takes the first
// where this process may execute the file.
std::string OnPath(const std::string& name) {
    for (const char* dir : {"/usr/bin/", "/usr/local/bin/", "/bin/"}) {
        std::string path = std::string(dir) + name;
        if (::access(path.c_str(), X_OK) == 0) return path;
    }
    throw std::runtime_error(name + " is not installed");
}

}  // namespace

Xvfb::Xvfb() {
    // -displayfd picks a free display and tells us which on standard output.
    server_ = std::make_unique<ChildProcess>(
        OnPath("Xvfb"), std::vector<std::string>{"-displayfd", "1", "-screen", "0", "1280x800x24",
                                                 "-nolisten", "tcp"});
    // The server prints the number once it accepts clients, so this read is also the wait for
    // start-up. No line and an empty line both count as a failed start.
    auto number = server_->ReadLine(std::chrono::seconds(20));
    if (!number || number->empty())
        throw std::runtime_error("Xvfb did not start: " + server_->Stderr());
    display_ = ":" + *number;
}

Xvfb::~Xvfb() = default;

std::optional<std::vector<std::string>> Xvfb::Tool(const std::string& name,
                                                   const std::vector<std::string>& args,
                                                   std::chrono::seconds limit) const {
    ChildProcess tool(OnPath(name), args, {{"DISPLAY", display_}});
    std::vector<std::string> lines;
    // One deadline covers reading and exit together: after 15 of 20 seconds spent on output, 5 are
    // left.
    const auto until = std::chrono::steady_clock::now() + limit;
    while (auto line = tool.ReadLine(std::chrono::duration_cast<std::chrono::milliseconds>(
               until - std::chrono::steady_clock::now())))
        lines.push_back(*line);
    // Clamped at zero, since the deadline may already have passed while the output was read.
    auto code = tool.Wait(std::chrono::duration_cast<std::chrono::milliseconds>(std::max(
        until - std::chrono::steady_clock::now(), std::chrono::steady_clock::duration(0))));
    if (!code || *code != 0) return std::nullopt;
    return lines;
}

std::vector<std::string> Xvfb::VisibleWindows(const std::string& title) const {
    // GTK also maps tiny helper windows: only visible ones with the title count.
    auto found = Tool("xdotool", {"search", "--onlyvisible", "--name", "^" + title + "$"});
    // A failed or timed-out search gives the same empty list as one that printed nothing.
    return found ? *found : std::vector<std::string>{};
}

std::vector<std::string> Xvfb::VisibleWindowsOfClass(const std::string& name) const {
    auto found = Tool("xdotool", {"search", "--onlyvisible", "--class", "^" + name + "$"});
    return found ? *found : std::vector<std::string>{};
}

std::string Xvfb::WaitForWindow(const std::string& title, std::chrono::seconds limit) const {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
        auto windows = VisibleWindows(title);
        // Two or more matches keep the loop waiting just as none does, so the id returned was the
        // sole match.
        if (windows.size() == 1) return windows[0];
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return "";
}

std::optional<Xvfb::Geometry> Xvfb::WindowGeometry(const std::string& window) const {
    auto lines = Tool("xdotool", {"getwindowgeometry", "--shell", window});
    if (!lines) return std::nullopt;
    Geometry g;
    for (const std::string& line : *lines) {
        auto eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string key = line.substr(0, eq);
        // The number is converted before the key is looked at, so each line with "=" must hold an
        // integer: "WIDTH=640" sets width to 640, and other keys are dropped.
        const int value = std::stoi(line.substr(eq + 1));
        if (key == "X") g.x = value;
        if (key == "Y") g.y = value;
        if (key == "WIDTH") g.width = value;
        if (key == "HEIGHT") g.height = value;
    }
    return g;
}

std::string Xvfb::Capture(const std::string& window, const std::string& png_copy) const {
    TempDir dir;
    const std::string raw = (dir / "shot.rgb").string();
    // import waits forever on a window that has gone: always within a limit.
    if (!Tool("import", {"-window", window, "-depth", "8", "rgb:" + raw}, std::chrono::seconds(20)))
        return "";
    // The result of this second run is ignored, so a failed PNG copy leaves the returned pixels
    // unaffected.
    if (!png_copy.empty()) Tool("import", {"-window", window, png_copy}, std::chrono::seconds(20));
    // Read while dir still exists; it is destroyed only after the return value is built.
    return ReadFile(raw);
}

bool Xvfb::Click(int x, int y, int button) const {
    return Tool("xdotool", {"mousemove", "--sync", std::to_string(x), std::to_string(y), "click",
                            std::to_string(button)})
        .has_value();
}

bool Xvfb::Drag(int from_x, int from_y, int to_x, int to_y) const {
    std::vector<std::string> steps{
        "mousemove", "--sync", std::to_string(from_x), std::to_string(from_y), "mousedown", "1",
        "sleep",     "0.3"};
    // Multiplying before dividing makes the last step land exactly on the target: from 10 to 20
    // the stops are 12, 15, 17 and 20.
    for (int i = 1; i <= 4; ++i) {
        steps.insert(steps.end(),
                     {"mousemove", std::to_string(from_x + (to_x - from_x) * i / 4),
                      std::to_string(from_y + (to_y - from_y) * i / 4), "sleep", "0.2"});
    }
    steps.insert(steps.end(), {"mouseup", "1"});
    return Tool("xdotool", steps).has_value();
}

bool Xvfb::MoveTo(int x, int y) const {
    return Tool("xdotool", {"mousemove", "--sync", std::to_string(x), std::to_string(y)})
        .has_value();
}

bool Xvfb::Key(const std::string& name) const {
    return Tool("xdotool", {"key", name}).has_value();
}

std::unique_ptr<ChildProcess> Xvfb::StartWindowManager() const {
    auto manager =
        std::make_unique<ChildProcess>(OnPath("openbox"), std::vector<std::string>{"--sm-disable"},
                                       std::map<std::string, std::string>{{"DISPLAY", display_}});
    // A managing window manager names its check window on the root window.
    for (int attempt = 0; attempt < 100; ++attempt) {
        // xprop prints "window id" only once the property is set, so each other answer means
        // another try, up to 100 with 100 ms pauses.
        auto lines = Tool("xprop", {"-root", "_NET_SUPPORTING_WM_CHECK"});
        if (lines && !lines->empty() && lines->front().find("window id") != std::string::npos)
            return manager;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    throw std::runtime_error("openbox did not take the display: " + manager->Stderr());
}

}  // namespace tarnholt::testing
