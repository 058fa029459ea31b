// tarnholt-serve started as a real process for a test: its serving line
// read, bridge calls made over HTTP, events collected from its stream.
#pragma once

#include <httplib.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <regex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/child_process.h"
#include "support/temp_dir.h"

namespace tarnholt {

using namespace std::chrono_literals;

// Starts the server as a child process, learns its port and token from the first line it prints,
// and lets a test call it and listen to it. Requests go through Call, one reply each, while
// EventStream keeps a detached thread reading pushed events into state shared under a mutex. A
// Serve must be constructed first, since the port and token that the stream needs come from it.
// Collected events are never removed, so waits and name lists look at the full history.
class Serve {
public:
    // Returns only once the serving line has been read, so a test can call at once. The process
    // member is built before the body runs, so a throw from here still destroys it.
    explicit Serve(const std::vector<std::string>& args, const testing::TempDir& user,
                   std::map<std::string, std::string> env = {})
        : process(TARNHOLT_SERVE_PATH, args, WithUser(std::move(env), user)) {
        auto line = process.ReadLine(std::chrono::seconds(20));
        if (!line) throw std::runtime_error("no serving line; stderr: " + process.Stderr());
        first_line = *line;
        std::smatch m;
        // Matches against the member, not a temporary, because the match results point into the
        // string they were made from. The whole line must fit: a port of 40123 in the address
        // gives m[1] as "40123".
        if (!std::regex_match(
                first_line, m,
                std::regex(R"(serving http://127\.0\.0\.1:(\d+)/\?token=([0-9a-f]{32}))")))
            throw std::runtime_error("unexpected first line: " + first_line);
        port = std::stoi(m[1]);
        token = m[2];
    }

    httplib::Client Client() const {
        httplib::Client c("127.0.0.1", port);
        // A call that takes longer than 10 seconds to answer counts as no reply, which Call gives
        // as status 0 and null.
        c.set_read_timeout(10, 0);
        return c;
    }

    // A bridge call with the right token; gives the status and the parsed body.
    std::pair<int, nlohmann::json> Call(const std::string& method, nlohmann::json args) {
        auto res = Client().Post("/bridge/call", {{"X-Bridge-Token", token}},
                                 nlohmann::json{{"method", method}, {"args", args}}.dump(),
                                 "application/json");
        if (!res) return {0, nullptr};
        // Parsing without exceptions: a body that is not JSON gives a discarded value, and the
        // status still reaches the test.
        return {res->status, nlohmann::json::parse(res->body, nullptr, false)};
    }

    // Static because it runs in the initialiser list, before the members exist. Its two variables
    // replace any the caller passed, which keeps the process in the test's directory.
    static std::map<std::string, std::string> WithUser(std::map<std::string, std::string> env,
                                                       const testing::TempDir& user) {
        env["XDG_CONFIG_HOME"] = user.Str();
        env["AppData"] = user.Str();
        return env;
    }

    testing::ChildProcess process;
    std::string first_line;
    int port = 0;
    std::string token;
};

// Collects the events of /bridge/events from the moment it is made.
class EventStream {
public:
    EventStream(int port, std::string token) : state_(std::make_shared<State>()) {
        // The reader owns the state with us: it may outlive this object until
        // its next chunk or the server's end.
        std::thread([state = state_, port, token] {
            httplib::Client c("127.0.0.1", port);
            // Longer than the default 60 seconds of WaitFor, so a quiet stream is not dropped
            // while a test is still waiting.
            c.set_read_timeout(120, 0);
            c.Get("/bridge/events", {{"X-Bridge-Token", token}},
                  [state](const char* data, size_t size) {
                      std::lock_guard lock(state->mu);
                      std::string& buffer = state->buffer;
                      buffer.append(data, size);
                      // Chunks need not end where events do. If one ends in the middle of an
                      // event, the piece stays in the buffer until a later chunk brings the blank
                      // line that closes it.
                      for (size_t end; (end = buffer.find("\n\n")) != std::string::npos;
                           buffer.erase(0, end + 2)) {
                          std::string chunk = buffer.substr(0, end);
                          // Blocks that do not begin with "data: " are dropped; 6 is the length of
                          // that prefix.
                          if (chunk.rfind("data: ", 0) == 0)
                              state->events.push_back(nlohmann::json::parse(chunk.substr(6)));
                      }
                      state->changed.notify_all();
                      return !state->stop;
                  });
        }).detach();
    }
    // Only raises the flag and does not join: the reader sees it at its next chunk, where
    // returning false ends the request.
    ~EventStream() {
        std::lock_guard lock(state_->mu);
        state_->stop = true;
    }

    // The data of the `nth` event named `name`; throws after `limit`.
    nlohmann::json WaitFor(const std::string& name, int nth = 1,
                           std::chrono::seconds limit = std::chrono::seconds(60)) {
        std::unique_lock lock(state_->mu);
        nlohmann::json found;
        // Each check recounts from the first event, so events that came before the call count too.
        // Numbering starts at 1.
        bool seen = state_->changed.wait_for(lock, limit, [&] {
            int count = 0;
            for (const auto& e : state_->events)
                if (e["event"] == name && ++count == nth) {
                    found = e["data"];
                    return true;
                }
            return false;
        });
        if (!seen) throw std::runtime_error(name + " never arrived");
        return found;
    }

    std::vector<std::string> Names() const {
        std::lock_guard lock(state_->mu);
        std::vector<std::string> names;
        for (const auto& e : state_->events) names.push_back(e["event"]);
        return names;
    }

private:
    // Shared by the reader thread and the test; every field is read and written with mu held.
    struct State {
        std::mutex mu;
        std::condition_variable changed;
        std::string buffer;
        std::vector<nlohmann::json> events;
        bool stop = false;
    };
    std::shared_ptr<State> state_;
};

}  // namespace tarnholt
