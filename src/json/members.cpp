/*
 * Passes on the reader's members one at a time; a name that needs decoding is rewritten into a
 * buffer the next such name overwrites.
 */
#include "json/members.h"

#include "json/literal.h"

namespace tarnholt::json {

std::optional<ObjectMembers::Member> ObjectMembers::Next() {
    auto member = reader_.NextMember();
    if (!member) return std::nullopt;
    std::string_view name = member->raw_name;
    if (!member->ascii_name && !detail::IsPlainString(name)) {
        decoded_.clear();
        detail::AppendUnquoted(decoded_, name);
        name = decoded_;
    }
    return Member{name, member->value};
}

}  // namespace tarnholt::json
