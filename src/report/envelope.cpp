/*
 * Turns an envelope's header and its items into text. Each header line is one JSON object,
 * marshalled from a local record whose JsonFields lists the keys. The two encoders share no state,
 * so items can be encoded early and the header made later. A marshalling error is returned in
 * place of the text.
 */
#include "report/envelope.h"

#include <cstdint>

#include "json/json.h"

namespace tarnholt::report {
namespace {

struct SdkHeader {
    std::string name;
    std::string version;
    static constexpr auto JsonFields() {
        return std::make_tuple(json::Field("name", &SdkHeader::name),
                               json::Field("version", &SdkHeader::version));
    }
};

// Filled by position in EncodeEnvelopeHeader: event_id, sent_at and dsn are all strings, so
// reordering them would still compile but put values under the wrong keys.
struct HeaderLine {
    std::string event_id;
    std::string sent_at;
    std::string dsn;
    SdkHeader sdk;
    static constexpr auto JsonFields() {
        return std::make_tuple(json::Field("event_id", &HeaderLine::event_id),
                               json::Field("sent_at", &HeaderLine::sent_at),
                               json::Field("dsn", &HeaderLine::dsn),
                               json::Field("sdk", &HeaderLine::sdk));
    }
};

struct ItemHeaderLine {
    std::string type;
    // Counts the payload's bytes without the line break that follows: a payload of "{}" has length
    // 2.
    std::uint64_t length = 0;
    std::string filename;
    std::string content_type;
    std::string attachment_type;
    static constexpr auto JsonFields() {
        return std::make_tuple(
            json::Field("type", &ItemHeaderLine::type),
            json::Field("length", &ItemHeaderLine::length),
            json::Field("filename", &ItemHeaderLine::filename, json::kOmitEmpty),
            json::Field("content_type", &ItemHeaderLine::content_type, json::kOmitEmpty),
            json::Field("attachment_type", &ItemHeaderLine::attachment_type, json::kOmitEmpty));
    }
};

}  // namespace

Result<std::string> EncodeEnvelopeHeader(const EnvelopeHeader& header) {
    auto line = json::Marshal(HeaderLine{header.event_id, header.sent_at, header.dsn,
                                         SdkHeader{header.sdk_name, header.sdk_version}});
    if (!line) return line;
    *line += '\n';
    return line;
}

Result<std::string> EncodeEnvelopeItems(const std::vector<EnvelopeItem>& items) {
    std::string out;
    for (const auto& item : items) {
        auto line = json::Marshal(ItemHeaderLine{item.type, item.payload.size(), item.filename,
                                                 item.content_type, item.attachment_type});
        if (!line) return line;
        out += *line;
        out += '\n';
        // Appended raw, line breaks included, so a reader must go by the length to find its end.
        out += item.payload;
        out += '\n';
    }
    return out;
}

}  // namespace tarnholt::report
