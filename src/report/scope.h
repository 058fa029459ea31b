// What a report carries besides the error: tags, extra values and files. A
// Scope is a plain value; report::CurrentScope() hands out a copy of the
// process-wide one for a caller to add to before capturing.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "json/raw.h"

namespace tarnholt::report {

struct Attachment {
    std::string filename;
    std::string content;  // bytes, sent exactly as given
    std::string content_type;
};

class Scope {
public:
    void SetTag(const std::string& key, std::string value);
    // A text value.
    void SetExtra(const std::string& key, const std::string& value);
    // Any JSON value; an empty Raw is sent as null, text that is not JSON as a string.
    void SetExtra(const std::string& key, json::Raw value);
    void AddAttachment(std::string filename, std::string content,
                       std::string content_type = "application/octet-stream");

    const std::map<std::string, std::string>& Tags() const { return tags_; }
    const std::map<std::string, json::Raw>& Extras() const { return extras_; }
    const std::vector<Attachment>& Attachments() const { return attachments_; }

private:
    std::map<std::string, std::string> tags_;
    std::map<std::string, json::Raw> extras_;
    std::vector<Attachment> attachments_;
};

}  // namespace tarnholt::report
