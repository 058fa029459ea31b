#include "support/report_sink.h"

#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace tarnholt::testing {
namespace {

bool EqualFold(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               return std::tolower(x) == std::tolower(y);
           });
}

// The line starting at `pos` without its break; `pos` moves past the break.
std::string_view TakeLine(std::string_view body, std::size_t& pos) {
    auto end = body.find('\n', pos);
    if (end == std::string_view::npos) end = body.size();
    std::string_view line = body.substr(pos, end - pos);
    pos = std::min(end + 1, body.size());
    return line;
}

}  // namespace

ParsedEnvelope ParseEnvelope(std::string_view body) {
    ParsedEnvelope parsed;
    std::size_t pos = 0;
    parsed.header = nlohmann::json::parse(TakeLine(body, pos), nullptr, false);
    if (parsed.header.is_discarded() || !parsed.header.is_object()) {
        parsed.header = nullptr;
        parsed.error = "envelope header is not a JSON object";
        return parsed;
    }
    while (pos < body.size()) {
        std::size_t item_start = pos;
        EnvelopeItem item;
        item.header = nlohmann::json::parse(TakeLine(body, pos), nullptr, false);
        if (item.header.is_discarded() || !item.header.is_object()) {
            parsed.error =
                "item header at byte " + std::to_string(item_start) + " is not a JSON object";
            return parsed;
        }
        if (item.header.contains("length")) {
            if (!item.header["length"].is_number_unsigned()) {
                parsed.error = "item length is not a count";
                return parsed;
            }
            auto length = item.header["length"].get<std::size_t>();
            if (length > body.size() - pos) {
                parsed.error = "item payload is shorter than its length";
                return parsed;
            }
            item.payload = std::string(body.substr(pos, length));
            pos += length;
            if (pos < body.size()) {
                if (body[pos] != '\n') {
                    parsed.error = "item payload is longer than its length";
                    return parsed;
                }
                ++pos;
            }
        } else {
            item.payload = std::string(TakeLine(body, pos));
        }
        parsed.items.push_back(std::move(item));
    }
    return parsed;
}

std::string ReceivedReport::Header(std::string_view name) const {
    for (const auto& [key, value] : headers)
        if (EqualFold(key, name)) return value;
    return "";
}

ReportSink::ReportSink() : server_(std::make_unique<httplib::Server>()) {
    // Short keep-alive, so stopping does not wait long for idle connections.
    server_->set_keep_alive_timeout(1);
    server_->Post(R"((.*)/api/([^/]+)/envelope/)", [this](const httplib::Request& req,
                                                          httplib::Response& res) {
        ReceivedReport report;
        report.path = req.path;
        report.project_id = req.matches[2];
        for (const auto& [key, value] : req.headers) report.headers.emplace_back(key, value);
        report.body = req.body;
        report.envelope = ParseEnvelope(req.body);
        std::string event_id = report.envelope.header.is_object()
                                   ? report.envelope.header.value("event_id", std::string())
                                   : std::string();
        {
            std::unique_lock lock(mu_);
            requests_.push_back(std::move(report));
            changed_.notify_all();
            changed_.wait(lock, [&] { return !held_ || closing_; });
        }
        res.set_content(nlohmann::json{{"id", event_id}}.dump(), "application/json");
    });
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("report sink: cannot bind 127.0.0.1");
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    // stop() is ignored until the server runs.
    for (int i = 0; i < 5000 && !server_->is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

ReportSink::~ReportSink() {
    {
        std::lock_guard lock(mu_);
        closing_ = true;
    }
    changed_.notify_all();
    server_->stop();
    thread_.join();
}

std::string ReportSink::Dsn(const std::string& public_key, const std::string& project_id,
                            const std::string& secret, const std::string& path_prefix) const {
    std::string user = secret.empty() ? public_key : public_key + ":" + secret;
    return "http://" + user + "@127.0.0.1:" + std::to_string(port_) + path_prefix + "/" +
           project_id;
}

std::vector<ReceivedReport> ReportSink::Requests() const {
    std::lock_guard lock(mu_);
    return requests_;
}

bool ReportSink::WaitForRequests(std::size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mu_);
    return changed_.wait_for(lock, timeout, [&] { return requests_.size() >= count; });
}

void ReportSink::Hold() {
    std::lock_guard lock(mu_);
    held_ = true;
}

void ReportSink::Release() {
    {
        std::lock_guard lock(mu_);
        held_ = false;
    }
    changed_.notify_all();
}

}  // namespace tarnholt::testing
