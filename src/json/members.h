// The members of an object the way records and maps take them: in byte order
// of their decoded names, a repeated name keeping only its last value. Their
// lists share one stack per decode, so that a record costs no allocation.
#pragma once

#include <cstddef>
#include <forward_list>
#include <string>
#include <string_view>
#include <vector>

#include "json/value.h"

namespace tarnholt::json {
namespace detail {

struct MemberStack {
    struct Entry {
        std::string_view name;
        Value value;
    };
    std::vector<Entry> entries;
    std::forward_list<std::string> decodedNames;  // names that had escapes or bad UTF-8
};

}  // namespace detail

class ReadContext;

class ObjectMembers {
public:
    // `object` must be an Object; its members stay on the context's stack
    // while this lives.
    ObjectMembers(const Value& object, ReadContext& ctx);
    ~ObjectMembers();
    ObjectMembers(const ObjectMembers&) = delete;
    ObjectMembers& operator=(const ObjectMembers&) = delete;

    std::size_t size() const { return size_; }
    // Copies: decoding a member may push more onto the stack and move it.
    std::string_view name(std::size_t i) const { return stack_.entries[base_ + i].name; }
    Value value(std::size_t i) const { return stack_.entries[base_ + i].value; }
    bool contains(std::string_view name) const;

private:
    detail::MemberStack& stack_;
    std::size_t base_;
    std::size_t size_ = 0;
    std::size_t decoded_ = 0;  // names this object put on stack_.decodedNames
};

}  // namespace tarnholt::json
