// Raw: a JSON value kept undecoded as text, like Go's json.RawMessage. Read
// as the member's text exactly as the document has it (null included);
// written compacted. An empty Raw (a member that was absent) is written as
// null and counts as empty for OmitEmpty.
#pragma once

#include <string>
#include <utility>

#include "json/codec.h"

namespace tarnholt::json {

class Raw {
public:
    Raw() = default;
    explicit Raw(std::string text) : text_(std::move(text)) {}

    const std::string& Text() const { return text_; }
    bool empty() const { return text_.empty(); }
    friend bool operator==(const Raw&, const Raw&) = default;

private:
    std::string text_;
};

template <>
struct Codec<Raw> {
    // Fails when the text is not valid JSON, as Go does.
    static Status Write(Writer& w, const Raw& v);
    static Status Read(const Value& j, Raw& out, ReadContext& ctx);
    static bool IsEmpty(const Raw& v) { return v.empty(); }
    static std::string TypeName() { return "json.RawMessage"; }
};

}  // namespace tarnholt::json
