#include "json/members.h"

#include <algorithm>

#include "json/literal.h"
#include "json/reader.h"

namespace tarnholt::json {
namespace {

using Entry = detail::MemberStack::Entry;

// Byte order, inline: names are short and mostly differ in their first byte.
bool before(std::string_view a, std::string_view b) {
    std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i)
        if (a[i] != b[i]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[i]);
    return a.size() < b.size();
}

// By name, then by place in the document.
bool entryBefore(const Entry& a, const Entry& b) {
    if (a.name != b.name) return before(a.name, b.name);
    return a.value.offset() < b.value.offset();
}

template <class It>
void sortEntries(It first, It last) {
    if (last - first > 16) {
        std::sort(first, last, entryBefore);
        return;
    }
    for (It i = first; i != last; ++i)
        for (It j = i; j != first && entryBefore(*j, *std::prev(j)); --j) std::iter_swap(j, std::prev(j));
}

}  // namespace

ObjectMembers::ObjectMembers(const Value& object, ReadContext& ctx)
    : stack_(ctx.members_), base_(stack_.entries.size()) {
    ItemReader reader(object);
    while (auto member = reader.nextMember()) {
        std::string_view name = member->rawName;
        if (!member->asciiName && !detail::isPlainString(name)) {
            std::string& decoded = stack_.decodedNames.emplace_front();
            detail::appendUnquoted(decoded, name);
            name = decoded;
            ++decoded_;
        }
        stack_.entries.push_back({name, member->value});
    }
    auto first = stack_.entries.begin() + static_cast<std::ptrdiff_t>(base_);
    auto last = stack_.entries.end();
    sortEntries(first, last);
    auto kept = first;
    for (auto it = first; it != last; ++it)
        if (std::next(it) == last || std::next(it)->name != it->name) *kept++ = *it;
    size_ = static_cast<std::size_t>(kept - first);
    stack_.entries.erase(kept, last);
}

ObjectMembers::~ObjectMembers() {
    stack_.entries.erase(stack_.entries.begin() + static_cast<std::ptrdiff_t>(base_), stack_.entries.end());
    for (; decoded_ > 0; --decoded_) stack_.decodedNames.pop_front();
}

bool ObjectMembers::contains(std::string_view name) const {
    auto first = stack_.entries.begin() + static_cast<std::ptrdiff_t>(base_);
    auto last = first + static_cast<std::ptrdiff_t>(size_);
    auto it = std::lower_bound(first, last, name, [](const Entry& e, std::string_view n) { return before(e.name, n); });
    return it != last && it->name == name;
}

}  // namespace tarnholt::json
