// The launcher's own window, driven by WebKitWebDriver on a private X display
// with its home, user folders and network file under `user`.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "support/temp_dir.h"
#include "support/webdriver.h"
#include "support/xvfb.h"

namespace tarnholt::testing {

// Starts the driver, which in turn launches the launcher binary named in the browser options. The
// caller owns the returned session and must keep the display and the temporary folder alive longer
// than it, so declare those two first.
inline std::unique_ptr<WebDriverSession> DriveLauncherWindow(const TempDir& user,
                                                             const std::string& network_file,
                                                             const Xvfb& x) {
    // In the braces, "-dir" and its path stay an array of two strings, while the pairs around them
    // become objects. The last variable turns off WebKitGTK's DMA-BUF renderer, so drawing on the
    // virtual display does not depend on it.
    return std::make_unique<WebDriverSession>(
        "/usr/bin/WebKitWebDriver", std::vector<std::string>{"--host=127.0.0.1"},
        nlohmann::json{
            {"browserName", "tarnholt"},
            {"webkitgtk:browserOptions",
             {{"binary", TARNHOLT_LAUNCHER_PATH}, {"args", {"-dir", (user / "home").string()}}}}},
        std::map<std::string, std::string>{{"DISPLAY", x.Display()},
                                           {"TARNHOLT_AUTOMATION", "1"},
                                           {"TARNHOLT_NETWORK", network_file},
                                           {"HOME", user.Str()},
                                           {"XDG_CONFIG_HOME", (user / "config").string()},
                                           {"XDG_DATA_HOME", (user / "data").string()},
                                           {"XDG_CACHE_HOME", (user / "cache").string()},
                                           {"WEBKIT_DISABLE_DMABUF_RENDERER", "1"}});
}

}  // namespace tarnholt::testing
