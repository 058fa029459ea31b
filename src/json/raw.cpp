#include "json/raw.h"

namespace tarnholt::json {

Status Codec<Raw>::Write(Writer& w, const Raw& v) {
    if (v.empty()) {
        w.null();
        return {};
    }
    return w.raw(v.text());
}

Status Codec<Raw>::Read(const Value& j, Raw& out, ReadContext&) {
    out = Raw(std::string(j.text()));
    return {};
}

}  // namespace tarnholt::json
