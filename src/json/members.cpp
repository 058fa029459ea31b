#include "json/members.h"

#include "json/literal.h"

namespace tarnholt::json {

std::optional<ObjectMembers::Member> ObjectMembers::next() {
    auto member = reader_.nextMember();
    if (!member) return std::nullopt;
    std::string_view name = member->rawName;
    if (!member->asciiName && !detail::isPlainString(name)) {
        decoded_.clear();
        detail::appendUnquoted(decoded_, name);
        name = decoded_;
    }
    return Member{name, member->value};
}

}  // namespace tarnholt::json
