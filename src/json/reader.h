// What decoding carries along: Go's rule that a value of the wrong JSON type
// is skipped, decoding goes on, and the first such mismatch is the error in
// the end; and the record/field path that error names.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "json/value.h"

namespace tarnholt::json {

// Carried by type-mismatch errors (ErrorKind::kInvalid), like Go's
// UnmarshalTypeError. `record` and `field` are empty at the top level.
struct TypeError : ErrorDetail {
    std::string value;   // "string", "number", "number 1.5", "bool", "array", "object"
    std::string record;  // innermost record being decoded
    std::string field;   // declared member names from the top, joined with "."
    std::string type;    // expected type, Go-style ("bool", "int64", "[]string")
};

class ReadContext {
public:
    ReadContext() = default;
    ReadContext(const ReadContext&) = delete;
    ReadContext& operator=(const ReadContext&) = delete;

    // `value` cannot be stored in a `type`: the member is skipped. The first
    // one becomes the error Unmarshal returns once decoding is done.
    void TypeMismatch(const Value& value, std::string_view type);
    // A number that does not fit `type` (fraction, range): the message quotes it.
    void NumberMismatch(const Value& value, std::string_view type);
    const std::optional<Error>& FirstMismatch() const { return first_; }

    // Scopes kept by the record codec so that a mismatch names its place.
    class RecordScope {
    public:
        RecordScope(ReadContext& ctx, std::string (*name)()) : ctx_(ctx), saved_(ctx.record_) {
            ctx.record_ = name;
        }
        ~RecordScope() { ctx_.record_ = saved_; }
        RecordScope(const RecordScope&) = delete;
        RecordScope& operator=(const RecordScope&) = delete;

    private:
        ReadContext& ctx_;
        std::string (*saved_)();
    };
    class FieldScope {
    public:
        FieldScope(ReadContext& ctx, std::string_view name) : ctx_(ctx) {
            ctx.path_.push_back(name);
        }
        ~FieldScope() { ctx_.path_.pop_back(); }
        FieldScope(const FieldScope&) = delete;
        FieldScope& operator=(const FieldScope&) = delete;

    private:
        ReadContext& ctx_;
    };

private:
    void Record(std::string value, std::string_view type);

    std::vector<std::string_view> path_;
    std::string (*record_)() = nullptr;  // name of the innermost record, made only for a message
    std::optional<Error> first_;
};

}  // namespace tarnholt::json
