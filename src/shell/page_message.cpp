#include "shell/page_message.h"

#include <algorithm>

#include <fmt/format.h>

namespace tarnholt::shell {
namespace {

// Error texts and event values may carry bytes from the system or a game that
// are not UTF-8; the strict encoder would throw on the thread that replies,
// which nothing catches. Each invalid sequence becomes U+FFFD instead.
std::string Lenient(const nlohmann::json& value) {
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

bool NestedDeeperThan(std::string_view text, int limit) {
    int depth = 0;
    bool in_string = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (in_string) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit) return true;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return false;
}

Result<PageCall> ParsePageCall(std::string_view text) {
    if (NestedDeeperThan(text, kMaxCallNesting))
        return Fail(fmt::format("a page message may nest at most {} levels", kMaxCallNesting));
    auto message = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (!message.is_object() || !message.contains("method") || !message["method"].is_string())
        return Fail("a page message needs a JSON object with a method name");
    PageCall call;
    call.id = message.value("id", nlohmann::json());
    call.method = message["method"].get<std::string>();
    if (message.contains("args")) call.args = message["args"];
    return call;
}

std::string ReplyMessage(const nlohmann::json& id, const bridge::BridgeReply& reply) {
    // The result is already JSON text from our encoder; splice it in as is so
    // its exact form (key order, escapes) reaches the page.
    const std::string head = "{\"id\":" + Lenient(id) + ",\"ok\":";
    if (reply.kind == bridge::BridgeReply::Kind::kOk)
        return head + "true,\"result\":" + reply.result + "}";
    return head + "false,\"error\":" + Lenient(reply.error) + "}";
}

std::string EventMessage(const std::string& event, const nlohmann::json& values) {
    return "{\"event\":" + Lenient(event) + ",\"data\":" + Lenient(values) + "}";
}

std::string DeliveryScript(const std::string& message) {
    return "window.__tarnholtReceive && window.__tarnholtReceive(" + message + ");";
}

std::string DragThresholdScript(int device_pixels) {
    return "document.documentElement.dataset.dragThreshold = '" +
           std::to_string(std::max(device_pixels, 0)) + "';";
}

}  // namespace tarnholt::shell
