#include "json/reader.h"

namespace tarnholt::json {

void ReadContext::record(std::string value, std::string_view type) {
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
    std::string message =
        detail.record.empty() && detail.field.empty()
            ? fmt::format("json: cannot unmarshal {} into Go value of type {}", detail.value,
                          detail.type)
            : fmt::format("json: cannot unmarshal {} into Go struct field {}.{} of type {}",
                          detail.value, detail.record, detail.field, detail.type);
    first_ = Error::WithDetail(std::move(message), std::move(detail), ErrorKind::Invalid);
}

void ReadContext::typeMismatch(const Value& value, std::string_view type) {
    record(std::string(value.kindName()), type);
}

void ReadContext::numberMismatch(const Value& value, std::string_view type) {
    record("number " + std::string(value.text()), type);
}

}  // namespace tarnholt::json
