/*
 * Seals a text on its way into JSON and opens it on the way back, so callers handle plain text
 * only.
 */
#include "model/protected_string.h"

#include "logger/logger.h"
#include "platform/protect.h"

namespace tarnholt::json {

Status Codec<model::ProtectedString>::Write(Writer& w, const model::ProtectedString& v) {
    // Returns on failure before the writer is touched, so plain text never stands in for the
    // sealed form.
    TARNHOLT_ASSIGN_OR_RETURN(auto sealed, platform::ProtectString(v.value));
    w.String(sealed);
    return {};
}

Status Codec<model::ProtectedString>::Read(const Value& j, model::ProtectedString& out,
                                           ReadContext&) {
    // Null empties the value, whereas Codec<Time>::Read keeps the old one.
    if (j.IsNull()) {
        out.value.clear();
        return {};
    }
    if (!j.IsString())
        return Fail(
            fmt::format("json: cannot unmarshal {} into Go value of type string", j.KindName()),
            ErrorKind::kInvalid);
    const std::string stored = j.String();
    auto opened = platform::UnprotectString(stored);
    // Reporting success here lets the rest of the document load.
    if (!opened) {
        TLOG("ignored invalid protected string {}: {}", stored, opened.error());
        out.value.clear();
        return {};
    }
    out.value = std::move(*opened);
    return {};
}

}  // namespace tarnholt::json
