/*
 * An empty Raw is written as null; reading copies the text and never reports a mismatch.
 */
#include "json/raw.h"

namespace tarnholt::json {

Status Codec<Raw>::Write(Writer& w, const Raw& v) {
    if (v.empty()) {
        w.Null();
        return {};
    }
    return w.Raw(v.Text());
}

Status Codec<Raw>::Read(const Value& j, Raw& out, ReadContext&) {
    out = Raw(std::string(j.Text()));
    return {};
}

}  // namespace tarnholt::json
