#include "model/time_json.h"

namespace tarnholt::json {

Status Codec<Time>::Write(Writer& w, const Time& t) {
    w.string(FormatRfc3339Nano(t));
    return {};
}

Status Codec<Time>::Read(const nlohmann::json& j, Time& out, ReadContext&) {
    if (j.is_null()) return {};
    if (!j.is_string()) return Fail("Time.UnmarshalJSON: input is not a JSON string", ErrorKind::Invalid);
    auto parsed = ParseRfc3339(j.get_ref<const std::string&>());
    if (!parsed) return Fail(parsed.error());
    out = *parsed;
    return {};
}

}  // namespace tarnholt::json
