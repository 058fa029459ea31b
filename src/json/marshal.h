// Marshal, MarshalIndent and Unmarshal for any type with a Codec.
#pragma once

#include <exception>
#include <string>
#include <string_view>

#include "json/codec.h"
#include "json/value.h"

namespace tarnholt::json {

namespace detail {

template <class T>
Result<std::string> Marshal(const T& value, bool indent) {
    try {
        Writer w(indent);
        TARNHOLT_RETURN_IF_ERROR(Codec<T>::Write(w, value));
        return std::move(w).Take();
    } catch (const std::exception& e) {
        return Fail(Errorf("json: {}", e.what()));
    }
}

}  // namespace detail

// Go's json.Marshal: compact, no trailing newline. A codec's write error is
// the error.
template <Encodable T>
Result<std::string> Marshal(const T& value) {
    return detail::Marshal(value, false);
}

// Go's json.MarshalIndent(v, "", "\t").
template <Encodable T>
Result<std::string> MarshalIndent(const T& value) {
    return detail::Marshal(value, true);
}

// Go's json.Unmarshal. Invalid JSON fails with Go's syntax message and
// leaves `out` untouched. Otherwise values of the wrong type are skipped and
// the first such mismatch is the error once everything else is decoded; an
// error from a codec stops decoding, keeping what was decoded before it.
template <Encodable T>
Status Unmarshal(std::string_view text, T& out) {
    try {
        TARNHOLT_ASSIGN_OR_RETURN(auto doc, CheckedText::Check(text));
        ReadContext ctx;
        TARNHOLT_RETURN_IF_ERROR(Codec<T>::Read(doc.Root(), out, ctx));
        if (ctx.FirstMismatch()) return Fail(*ctx.FirstMismatch());
        return {};
    } catch (const std::exception& e) {
        return Fail(Errorf("json: {}", e.what()));
    }
}

}  // namespace tarnholt::json
