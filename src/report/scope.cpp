#include "report/scope.h"

#include <nlohmann/json.hpp>
#include <utility>

#include "json/writer.h"

namespace tarnholt::report {

void Scope::SetTag(const std::string& key, std::string value) {
    tags_.insert_or_assign(key, std::move(value));
}

void Scope::SetExtra(const std::string& key, const std::string& value) {
    std::string quoted;
    json::AppendQuoted(quoted, value);
    extras_.insert_or_assign(key, json::Raw(std::move(quoted)));
}

void Scope::SetExtra(const std::string& key, json::Raw value) {
    // Text that is not JSON would fail the whole event when encoded: it goes
    // as a string instead.
    if (!value.empty() && !nlohmann::json::accept(value.Text())) return SetExtra(key, value.Text());
    extras_.insert_or_assign(key, std::move(value));
}

void Scope::AddAttachment(std::string filename, std::string content, std::string content_type) {
    attachments_.push_back(
        Attachment{std::move(filename), std::move(content), std::move(content_type)});
}

}  // namespace tarnholt::report
