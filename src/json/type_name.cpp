/*
 * Demangles a type's name and cuts the namespaces in front, keeping the raw name if demangling
 * fails.
 */
#include "json/type_name.h"

#include <cstdlib>
#include <memory>
#include <string_view>

#include <cxxabi.h>

namespace tarnholt::json {

std::string ShortTypeName(const std::type_info& type) {
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> demangled(
        abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
    std::string name = status == 0 && demangled ? demangled.get() : type.name();
    // Only scopes before the first '<' count, so template arguments keep theirs: a::B<c::D>
    // becomes B<c::D>.
    std::string_view head = std::string_view(name).substr(0, name.find('<'));
    if (auto scope = head.rfind("::"); scope != std::string_view::npos) name.erase(0, scope + 2);
    return name;
}

}  // namespace tarnholt::json
