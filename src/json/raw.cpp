#include "json/raw.h"

namespace tarnholt::json {

Status Codec<Raw>::Write(Writer& w, const Raw& v) {
    if (v.empty()) {
        w.null();
        return {};
    }
    return w.raw(v.text());
}

Status Codec<Raw>::Read(const nlohmann::json& j, Raw& out, ReadContext& ctx) {
    // A value not taken from the document (a codec may build its own) has no
    // text to keep; its serialisation is the best there is.
    auto text = ctx.sourceText(j);
    out = Raw(text ? std::string(*text) : j.dump());
    return {};
}

}  // namespace tarnholt::json
