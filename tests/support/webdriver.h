// A W3C WebDriver session for end-to-end tests: the driver program
// (WebKitWebDriver for the launcher's window, chromedriver for Chromium) is
// started on a free loopback port and spoken to over HTTP.
#pragma once

#include <nlohmann/json.hpp>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "support/child_process.h"

namespace tarnholt::testing {

class WebDriverSession {
public:
    // Starts `driver` (with --port=P and `driver_args`) and `env` laid over
    // ours, and opens a session with `capabilities` (the "alwaysMatch"
    // object); throws with the driver's answer when it cannot.
    WebDriverSession(const std::string& driver, const std::vector<std::string>& driver_args,
                     const nlohmann::json& capabilities,
                     const std::map<std::string, std::string>& env = {});
    // Ends the session (which closes the browser) and the driver.
    ~WebDriverSession();

    void Navigate(const std::string& url);
    // Runs `script` in the page as an asynchronous script: its last argument
    // is the callback that gives the result. Throws on a script error.
    nlohmann::json ExecuteAsync(const std::string& script, const nlohmann::json& args,
                                std::chrono::seconds limit);

    // The reference of the first element `selector` finds ("css selector" or
    // "xpath" as `strategy`), asked again until one is there or `limit` passes
    // (then throws).
    std::string WaitForElement(const std::string& strategy, const std::string& selector,
                               std::chrono::seconds limit);
    // Types `text` into the element as key presses.
    void SendKeys(const std::string& element, const std::string& text);
    // A real pointer click on the element's centre, retried while the element
    // is still covered or fading in, up to `limit`.
    void Click(const std::string& element, std::chrono::seconds limit = std::chrono::seconds(10));

    std::string DriverLog() const { return driver_->Stderr(); }

private:
    nlohmann::json Command(const std::string& method, const std::string& path,
                           const nlohmann::json& body, std::chrono::seconds limit);

    std::unique_ptr<ChildProcess> driver_;
    int port_ = 0;
    std::string session_;
};

// chromedriver's capabilities for Debian's Chromium, headless, with a window
// the launcher's size and a profile of its own in `user_data_dir`.
nlohmann::json HeadlessChromium(const std::string& user_data_dir);
inline constexpr const char* kChromedriver = "/usr/bin/chromedriver";

}  // namespace tarnholt::testing
