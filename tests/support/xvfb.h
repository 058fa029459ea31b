// A private X display for window tests: Xvfb on a free display number,
// and the X tools (xdotool, ImageMagick's import) run against it.
#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/child_process.h"

namespace tarnholt::testing {

class Xvfb {
public:
    // Starts Xvfb with a 1280x800x24 screen; throws when it cannot start.
    Xvfb();
    ~Xvfb();

    // ":N"
    const std::string& Display() const { return display_; }

    // Runs an X tool found on PATH with DISPLAY set; gives its output lines,
    // or nullopt when it fails or outlasts `limit`.
    std::optional<std::vector<std::string>> Tool(
        const std::string& name, const std::vector<std::string>& args,
        std::chrono::seconds limit = std::chrono::seconds(20)) const;

    // The ids of visible windows whose title is exactly `title`.
    std::vector<std::string> VisibleWindows(const std::string& title) const;
    // The ids of visible windows of the program whose X class is `name`,
    // popup menus included.
    std::vector<std::string> VisibleWindowsOfClass(const std::string& name) const;
    // Waits for exactly one such window; empty when none came in `limit`.
    std::string WaitForWindow(const std::string& title, std::chrono::seconds limit) const;

    struct Geometry {
        int x = 0, y = 0, width = 0, height = 0;
    };
    std::optional<Geometry> WindowGeometry(const std::string& window) const;

    // The window's pixels as 8-bit RGB triples, row by row; empty on failure.
    std::string Capture(const std::string& window, const std::string& png_copy = "") const;

    // A click at a point of the screen; button 1 is the left, 3 the right.
    bool Click(int x, int y, int button = 1) const;
    // Presses the left button at one point, moves in steps to another, releases.
    bool Drag(int from_x, int from_y, int to_x, int to_y) const;
    // Moves the pointer, no button held.
    bool MoveTo(int x, int y) const;
    // Presses a key (an X key name such as "Escape") in the focused window.
    bool Key(const std::string& name) const;

    // Starts openbox on this display and waits until it manages the screen;
    // throws when it does not.
    std::unique_ptr<ChildProcess> StartWindowManager() const;

private:
    std::unique_ptr<ChildProcess> server_;
    std::string display_;
};

}  // namespace tarnholt::testing
