#include "support/webdriver.h"

#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>
#include <thread>

namespace tarnholt::testing {
namespace {

// The key of an element reference in W3C WebDriver answers.
constexpr const char* kElementKey = "element-6066-11e4-a52e-4f735466cecf";

int FreePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof addr;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &size) != 0)
        throw std::runtime_error("no free port");
    ::close(fd);
    return ntohs(addr.sin_port);
}

}  // namespace

WebDriverSession::WebDriverSession(const std::string& driver,
                                   const std::vector<std::string>& driver_args,
                                   const nlohmann::json& capabilities,
                                   const std::map<std::string, std::string>& env) {
    port_ = FreePort();
    std::vector<std::string> args{"--port=" + std::to_string(port_)};
    args.insert(args.end(), driver_args.begin(), driver_args.end());
    driver_ = std::make_unique<ChildProcess>(driver, args, env);
    bool ready = false;
    for (int i = 0; i < 100 && !ready; ++i) {
        httplib::Client c("127.0.0.1", port_);
        ready = static_cast<bool>(c.Get("/status"));
        if (!ready) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (!ready) throw std::runtime_error("the WebDriver did not start: " + driver_->Stderr());
    auto answer = Command("POST", "/session", {{"capabilities", {{"alwaysMatch", capabilities}}}},
                          std::chrono::seconds(60));
    if (!answer.contains("sessionId"))
        throw std::runtime_error("no WebDriver session: " + answer.dump());
    session_ = answer["sessionId"];
    Command("POST", "/session/" + session_ + "/timeouts", {{"script", 120000}},
            std::chrono::seconds(10));
}

WebDriverSession::~WebDriverSession() {
    try {
        if (!session_.empty())
            Command("DELETE", "/session/" + session_, nullptr, std::chrono::seconds(20));
    } catch (...) {
        // The driver is ended below either way.
    }
}

nlohmann::json WebDriverSession::Command(const std::string& method, const std::string& path,
                                         const nlohmann::json& body, std::chrono::seconds limit) {
    httplib::Client c("127.0.0.1", port_);
    c.set_read_timeout(limit);
    c.set_write_timeout(limit);
    const std::string text = body.is_null() ? "{}" : body.dump();
    auto res = method == "DELETE" ? c.Delete(path) : c.Post(path, text, "application/json");
    if (!res) throw std::runtime_error("WebDriver " + method + " " + path + " got no answer");
    auto answer = nlohmann::json::parse(res->body, nullptr, false);
    if (!answer.is_object() || !answer.contains("value"))
        throw std::runtime_error("WebDriver " + path + " answered " + res->body);
    if (res->status != 200)
        throw std::runtime_error("WebDriver " + path + " failed: " + answer["value"].dump());
    return answer["value"];
}

void WebDriverSession::Navigate(const std::string& url) {
    Command("POST", "/session/" + session_ + "/url", {{"url", url}}, std::chrono::seconds(60));
}

nlohmann::json WebDriverSession::ExecuteAsync(const std::string& script, const nlohmann::json& args,
                                              std::chrono::seconds limit) {
    return Command("POST", "/session/" + session_ + "/execute/async",
                   {{"script", script}, {"args", args}}, limit);
}

std::string WebDriverSession::WaitForElement(const std::string& strategy,
                                             const std::string& selector,
                                             std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        try {
            auto found =
                Command("POST", "/session/" + session_ + "/element",
                        {{"using", strategy}, {"value", selector}}, std::chrono::seconds(10));
            if (found.is_object() && found.contains(kElementKey))
                return found[kElementKey].get<std::string>();
            throw std::runtime_error("the driver answered " + found.dump());
        } catch (const std::exception& e) {
            if (std::chrono::steady_clock::now() > deadline)
                throw std::runtime_error("no element " + selector +
                                         " within the limit: " + e.what());
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
}

void WebDriverSession::SendKeys(const std::string& element, const std::string& text) {
    Command("POST", "/session/" + session_ + "/element/" + element + "/value", {{"text", text}},
            std::chrono::seconds(20));
}

void WebDriverSession::Click(const std::string& element, std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        try {
            Command("POST", "/session/" + session_ + "/element/" + element + "/click",
                    nlohmann::json::object(), std::chrono::seconds(20));
            return;
        } catch (const std::exception&) {
            if (std::chrono::steady_clock::now() > deadline) throw;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
}

nlohmann::json HeadlessChromium(const std::string& user_data_dir) {
    // Without the background-networking switches Chromium keeps calling out
    // to hosts this machine cannot reach.
    return {{"browserName", "chrome"},
            {"goog:chromeOptions",
             {{"binary", "/usr/bin/chromium"},
              {"args",
               {"--headless=new", "--no-sandbox", "--disable-gpu", "--disable-quic",
                "--no-first-run", "--disable-background-networking", "--disable-component-update",
                "--disable-sync", "--window-size=900,600", "--user-data-dir=" + user_data_dir}}}}};
}

}  // namespace tarnholt::testing
