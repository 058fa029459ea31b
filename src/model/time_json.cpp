#include "model/time_json.h"

namespace tarnholt::json {

Status Codec<Time>::Write(Writer& w, const Time& t) {
    w.string(FormatRfc3339Nano(t));
    return {};
}

Status Codec<Time>::Read(const Value& j, Time& out, ReadContext&) {
    if (j.isNull()) return {};
    if (!j.isString())
        return Fail("Time.UnmarshalJSON: input is not a JSON string", ErrorKind::Invalid);
    std::string buffer;
    auto parsed = ParseRfc3339(j.stringView(buffer));
    if (!parsed) return Fail(parsed.error());
    out = *parsed;
    return {};
}

}  // namespace tarnholt::json
