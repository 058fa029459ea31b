// The members of an object the way records and maps take them: in document
// order, a repeated name each time it comes, as Go's decoder takes them. A
// value that fails to decode thus loses only what stands after it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "json/value.h"

namespace tarnholt::json {

class ObjectMembers {
public:
    // `object` must be an Object.
    explicit ObjectMembers(const Value& object) : reader_(object) {}

    struct Member {
        std::string_view name;  // decoded; valid until the next call
        Value value;
    };
    // The next member; nullopt after the last.
    std::optional<Member> Next();

private:
    ItemReader reader_;
    std::string decoded_;  // the current name, when it had escapes or bad UTF-8
};

}  // namespace tarnholt::json
