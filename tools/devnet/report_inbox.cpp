/*
 * Reads error-report envelopes, which are a JSON header line followed by items, each a JSON header
 * line and a payload, and boils them down to one JSON summary. The POST handler stores that
 * summary in a list, writes the raw body to the data folder and answers with the event id; the GET
 * handler returns the list. Both handlers may run on different server threads, so they share the
 * list under a mutex. They hold a pointer to the inbox, which must outlive the server's use of
 * them.
 */
#include "report_inbox.h"

#include <fmt/format.h>
#include <httplib.h>

#include <algorithm>
#include <cstdio>
#include <fstream>

#include "base/path.h"
#include "base/time.h"
#include "platform/local_time.h"

namespace tarnholt::devnet {
namespace {

// The line from `pos` without its break; `pos` moves past the break.
std::string_view TakeLine(std::string_view body, size_t& pos) {
    size_t end = body.find('\n', pos);
    if (end == std::string_view::npos) end = body.size();
    std::string_view line = body.substr(pos, end - pos);
    // A last line without a break has `end` at the body's size, so the step past the break is
    // capped there. Callers rely on `pos` staying within the body: they subtract it from the size.
    pos = std::min(end + 1, body.size());
    return line;
}

// The member `key` when it is text; a sender's odd types are not our failure.
std::string TextOf(const nlohmann::json& object, const char* key) {
    auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : "";
}

// Parses without exceptions: broken JSON and JSON of another kind both come back as null, which
// callers test for. An empty object {} is not null and passes.
nlohmann::json ParseObject(std::string_view text) {
    auto doc = nlohmann::json::parse(text, nullptr, false);
    return doc.is_object() ? doc : nlohmann::json();
}

void SummariseEvent(const nlohmann::json& event, nlohmann::json& out) {
    if (!event.is_object()) return;
    // Text members alone are copied, so `out` keeps its string "event_id" whatever the event
    // holds. An id in the event replaces the one from the envelope header.
    for (const char* key : {"event_id", "level", "release", "environment"})
        if (event.contains(key) && event[key].is_string()) out[key] = event[key];
    if (event.contains("tags") && event["tags"].is_object()) out["tags"] = event["tags"];
    if (event.contains("extra") && event["extra"].is_object()) out["extra"] = event["extra"];
    if (auto values = event.find("exception"); values != event.end() && values->is_object() &&
                                               values->contains("values") &&
                                               (*values)["values"].is_array()) {
        for (const auto& v : (*values)["values"])
            if (v.is_object())
                out["exception"].push_back(
                    {{"type", TextOf(v, "type")}, {"value", TextOf(v, "value")}});
    }
}

}  // namespace

nlohmann::json SummariseEnvelope(std::string_view body) {
    // These members exist with their types even when the envelope is unreadable; the POST handler
    // takes "event_id" as a string and searches "tags" as an object without checking again.
    nlohmann::json out{{"event_id", ""},
                       {"tags", nlohmann::json::object()},
                       {"extra", nlohmann::json::object()},
                       {"exception", nlohmann::json::array()},
                       {"attachments", nlohmann::json::array()}};
    size_t pos = 0;
    const nlohmann::json header = ParseObject(TakeLine(body, pos));
    if (header.is_null()) {
        out["error"] = "the envelope header is not a JSON object";
        return out;
    }
    if (header.contains("event_id") && header["event_id"].is_string())
        out["event_id"] = header["event_id"];
    // On a bad item the loop ends with "error" set, and what earlier items gave stays in the
    // summary.
    while (pos < body.size()) {
        const nlohmann::json item = ParseObject(TakeLine(body, pos));
        if (item.is_null()) {
            out["error"] = fmt::format("an item header before byte {} is not a JSON object", pos);
            return out;
        }
        std::string_view payload;
        // With a length the payload may contain line breaks; without one, or with a negative or
        // fractional one, it runs to the end of the line.
        if (item.contains("length") && item["length"].is_number_unsigned()) {
            const auto length = item["length"].get<size_t>();
            // Compared by subtraction because `pos + length` could overflow for a huge length.
            if (length > body.size() - pos) {
                out["error"] = "an item is shorter than its length";
                return out;
            }
            payload = body.substr(pos, length);
            pos += length;
            // The break after a counted payload is not part of its length: for length 3 and
            // "abc\n", `pos` moves by 4 to the next item header.
            if (pos < body.size() && body[pos] == '\n') ++pos;
        } else {
            payload = TakeLine(body, pos);
        }
        const std::string type = TextOf(item, "type");
        if (type == "event") {
            SummariseEvent(ParseObject(payload), out);
        } else if (type == "attachment") {
            out["attachments"].push_back({{"filename", TextOf(item, "filename")},
                                          {"size", payload.size()},
                                          {"content_type", TextOf(item, "content_type")}});
        }
    }
    return out;
}

void ReportInbox::Routes(httplib::Server& server, const std::string& prefix) {
    server.Post(prefix + R"(/api/([^/]+)/envelope/?)",
                [this](const httplib::Request& req, httplib::Response& res) {
                    nlohmann::json report = SummariseEnvelope(req.body);
                    report["project"] = req.matches[1].str();
                    report["received_at"] = FormatRfc3339Nano(platform::LocalNow());
                    const std::string event_id = report["event_id"];
                    // The number is the list's size right after the insert, read under the same
                    // lock, so two reports arriving together get different file names. The first
                    // is 0001.
                    size_t number = 0;
                    {
                        std::lock_guard lock(mu_);
                        reports_.push_back(report);
                        number = reports_.size();
                    }
                    // A raw copy for whoever wants to look closer.
                    std::error_code ec;
                    std::filesystem::create_directories(folder_, ec);
                    std::ofstream(folder_ / fmt::format("{:04}-{}.envelope", number,
                                                        event_id.empty() ? "unknown" : event_id),
                                  std::ios::binary)
                        << req.body;
                    std::string client = TextOf(report["tags"], "client");
                    std::fprintf(stderr, "devnet: error report %s received%s%s\n", event_id.c_str(),
                                 client.empty() ? "" : " for client ", client.c_str());
                    res.set_content(nlohmann::json{{"id", event_id}}.dump(), "application/json");
                });

    server.Get("/_devnet/reports", [this](const httplib::Request&, httplib::Response& res) {
        nlohmann::json list = nlohmann::json::array();
        {
            std::lock_guard lock(mu_);
            for (const auto& report : reports_) list.push_back(report);
        }
        // The dump runs on a copy after the lock is released, so formatting does not hold up
        // arriving reports. Invalid UTF-8 is replaced, where the default handler would throw.
        res.set_content(list.dump(2, ' ', false, nlohmann::json::error_handler_t::replace),
                        "application/json");
    });
}

}  // namespace tarnholt::devnet
