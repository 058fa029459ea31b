/*
 * Converts times to and from JSON strings through the base time functions.
 */
#include "model/time_json.h"

namespace tarnholt::json {

Status Codec<Time>::Write(Writer& w, const Time& t) {
    w.String(FormatRfc3339Nano(t));
    return {};
}

Status Codec<Time>::Read(const Value& j, Time& out, ReadContext&) {
    if (j.IsNull()) return {};
    if (!j.IsString())
        return Fail("Time.UnmarshalJSON: input is not a JSON string", ErrorKind::kInvalid);
    std::string buffer;
    // Parsed into a local first, so a malformed text returns here with the caller's time
    // unchanged.
    TARNHOLT_ASSIGN_OR_RETURN(auto parsed, ParseRfc3339(j.StringView(buffer)));
    out = parsed;
    return {};
}

}  // namespace tarnholt::json
