#include "report/envelope.h"

#include <cstdint>

#include "json/json.h"

namespace tarnholt::report {
namespace {

struct SdkHeader {
    std::string Name;
    std::string Version;
    static constexpr auto jsonFields() {
        return std::make_tuple(json::field("name", &SdkHeader::Name),
                               json::field("version", &SdkHeader::Version));
    }
};

struct HeaderLine {
    std::string EventId;
    std::string SentAt;
    std::string Dsn;
    SdkHeader Sdk;
    static constexpr auto jsonFields() {
        return std::make_tuple(json::field("event_id", &HeaderLine::EventId),
                               json::field("sent_at", &HeaderLine::SentAt),
                               json::field("dsn", &HeaderLine::Dsn),
                               json::field("sdk", &HeaderLine::Sdk));
    }
};

struct ItemHeaderLine {
    std::string Type;
    std::uint64_t Length = 0;
    std::string Filename;
    std::string ContentType;
    std::string AttachmentType;
    static constexpr auto jsonFields() {
        return std::make_tuple(
            json::field("type", &ItemHeaderLine::Type),
            json::field("length", &ItemHeaderLine::Length),
            json::field("filename", &ItemHeaderLine::Filename, json::OmitEmpty),
            json::field("content_type", &ItemHeaderLine::ContentType, json::OmitEmpty),
            json::field("attachment_type", &ItemHeaderLine::AttachmentType, json::OmitEmpty));
    }
};

}  // namespace

Result<std::string> EncodeEnvelopeHeader(const EnvelopeHeader& header) {
    auto line = json::Marshal(HeaderLine{header.eventId, header.sentAt, header.dsn,
                                         SdkHeader{header.sdkName, header.sdkVersion}});
    if (!line) return line;
    *line += '\n';
    return line;
}

Result<std::string> EncodeEnvelopeItems(const std::vector<EnvelopeItem>& items) {
    std::string out;
    for (const auto& item : items) {
        auto line = json::Marshal(ItemHeaderLine{item.type, item.payload.size(), item.filename,
                                                 item.contentType, item.attachmentType});
        if (!line) return line;
        out += *line;
        out += '\n';
        out += item.payload;
        out += '\n';
    }
    return out;
}

}  // namespace tarnholt::report
