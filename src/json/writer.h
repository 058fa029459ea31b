// Token writer behind Marshal: appends into one string, in Go's compact form
// or in Go's MarshalIndent(v, "", "\t") form. Codecs drive it with
// begin/key/end calls and scalar writes; separators, line breaks and
// indentation are its business alone.
#pragma once

#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace tarnholt::json {

class Writer {
public:
    explicit Writer(bool indent) : indent_(indent) {}

    void Null();
    void Boolean(bool value);
    template <std::integral T>
    void Integer(T value) {
        if constexpr (std::is_signed_v<T>)
            AppendSigned(static_cast<std::int64_t>(value));
        else
            AppendUnsigned(static_cast<std::uint64_t>(value));
    }
    // Fails with "json: unsupported value: NaN" (or +Inf, -Inf).
    Status Number(double value);
    Status Number(float value);
    void String(std::string_view value);

    // Inside an object every key() is followed by exactly one value.
    void BeginObject();
    void Key(std::string_view name);
    void EndObject();
    void BeginArray();
    void EndArray();

    // A complete JSON text, written compacted (and re-indented in indent
    // mode) with <, >, & and U+2028/9 escaped inside strings, as Go writes a
    // json.RawMessage. Fails when the text is not valid JSON.
    Status Raw(std::string_view text);

    const std::string& Output() const { return out_; }
    std::string Take() && { return std::move(out_); }

private:
    struct Level {
        bool object;
        bool any;  // a member or element has been written
    };

    void BeforeValue();
    void BeginMember();
    void Newline();
    void Close(char bracket);
    void AppendSigned(std::int64_t value);
    void AppendUnsigned(std::uint64_t value);

    std::string out_;
    std::vector<Level> levels_;
    bool indent_;
};

// Appends `s` as a quoted JSON string exactly as Go's encoder does (HTML-safe,
// invalid UTF-8 bytes each as \ufffd).
void AppendQuoted(std::string& out, std::string_view s);

}  // namespace tarnholt::json
