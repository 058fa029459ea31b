// A text that is plain in memory and protected per operating-system user in
// JSON (the Base64 form ProtectString gives; "" stays "").
#pragma once

#include <string>

#include "json/json.h"

namespace tarnholt::model {

struct ProtectedString {
    std::string value;

    friend bool operator==(const ProtectedString&, const ProtectedString&) = default;
};

}  // namespace tarnholt::model

namespace tarnholt::json {

template <>
struct Codec<model::ProtectedString> {
    // Fails when the text cannot be protected; the whole document then fails.
    static Status Write(Writer& w, const model::ProtectedString& v);
    // A text that cannot be opened (another user's, damaged) becomes empty and
    // is logged; a value that is not a JSON string fails the whole document.
    static Status Read(const Value& j, model::ProtectedString& out, ReadContext& ctx);
    static bool IsEmpty(const model::ProtectedString& v) { return v.value.empty(); }
    static std::string TypeName() { return "ProtectedString"; }
};

}  // namespace tarnholt::json
