/*
 * Builds the error for values of the wrong type: both mismatch methods word the offending value
 * and pass it to Record, which keeps the first one and ignores the rest.
 */
#include "json/reader.h"

namespace tarnholt::json {

void ReadContext::Record(std::string value, std::string_view type) {
    if (first_) return;
    TypeError detail;
    detail.value = std::move(value);
    detail.type = std::string(type);
    if (record_ || !path_.empty()) {
        if (record_) detail.record = record_();
        for (std::size_t i = 0; i < path_.size(); ++i) {
            if (i) detail.field += '.';
            detail.field += path_[i];
        }
    }
    // Formatted before `detail` is moved into the error. Record `T`, path `a` then `b` and a
    // string read as int64 give "json: cannot unmarshal string into Go struct field T.a.b of type
    // int64".
    std::string message =
        detail.record.empty() && detail.field.empty()
            ? fmt::format("json: cannot unmarshal {} into Go value of type {}", detail.value,
                          detail.type)
            : fmt::format("json: cannot unmarshal {} into Go struct field {}.{} of type {}",
                          detail.value, detail.record, detail.field, detail.type);
    first_ = Error::WithDetail(std::move(message), std::move(detail), ErrorKind::kInvalid);
}

void ReadContext::TypeMismatch(const Value& value, std::string_view type) {
    Record(std::string(value.KindName()), type);
}

void ReadContext::NumberMismatch(const Value& value, std::string_view type) {
    Record("number " + std::string(value.Text()), type);
}

}  // namespace tarnholt::json
