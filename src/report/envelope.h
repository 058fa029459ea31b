// The envelope wire format: a header line, then per item a header line with
// the payload's exact byte length, the payload and a line break.
#pragma once

#include <string>
#include <vector>

#include "base/error.h"

namespace tarnholt::report {

struct EnvelopeItem {
    std::string type;  // "event", "attachment"
    std::string payload;
    // Attachments only; left out of the item header when empty.
    std::string filename;
    std::string content_type;
    std::string attachment_type;
};

struct EnvelopeHeader {
    std::string event_id;
    std::string sent_at;  // RFC 3339, filled in just before sending
    std::string dsn;      // the public form, never with the secret
    std::string sdk_name;
    std::string sdk_version;
};

// The header line and its line break.
Result<std::string> EncodeEnvelopeHeader(const EnvelopeHeader& header);
// Every item with its header line; the header line goes in front of this.
Result<std::string> EncodeEnvelopeItems(const std::vector<EnvelopeItem>& items);

}  // namespace tarnholt::report
