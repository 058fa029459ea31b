#include "json/reader.h"


namespace tarnholt::json {
namespace {

using Json = nlohmann::json;

std::string_view jsonKind(const Json& value) {
    switch (value.type()) {
        case Json::value_t::string: return "string";
        case Json::value_t::boolean: return "bool";
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned:
        case Json::value_t::number_float: return "number";
        case Json::value_t::array: return "array";
        case Json::value_t::object: return "object";
        case Json::value_t::null: return "null";
        default: return "value";
    }
}

}  // namespace

void ReadContext::record(const nlohmann::json& node, std::string value, std::string_view type) {
    // Members are visited in key order, not document order; Go reports the
    // mismatch that comes first in the document, so position decides.
    auto text = sourceText(node);
    std::size_t offset = text ? static_cast<std::size_t>(text->data() - source_.data()) : std::string_view::npos;
    if (first_ && offset >= firstOffset_) return;
    firstOffset_ = offset;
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
            ? fmt::format("json: cannot unmarshal {} into Go value of type {}", detail.value, detail.type)
            : fmt::format("json: cannot unmarshal {} into Go struct field {}.{} of type {}", detail.value,
                          detail.record, detail.field, detail.type);
    first_ = Error::WithDetail(std::move(message), std::move(detail), ErrorKind::Invalid);
}

void ReadContext::typeMismatch(const nlohmann::json& value, std::string_view type) {
    record(value, std::string(jsonKind(value)), type);
}

void ReadContext::numberMismatch(const nlohmann::json& value, std::string_view type) {
    auto text = sourceText(value);
    record(value, "number " + (text ? std::string(*text) : value.dump()), type);
}

std::optional<std::string_view> ReadContext::sourceText(const nlohmann::json& value) {
    if (!root_) return std::nullopt;
    if (!spans_) spans_.emplace(source_, *root_);
    return spans_->find(value);
}

}  // namespace tarnholt::json
