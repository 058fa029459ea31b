#include "json/fields.h"

namespace tarnholt::json::detail {
namespace {

char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
}

// Go's case folding of a key against an ASCII name: besides ASCII case, the
// only letters that fold onto ASCII ones are U+017F (long s) onto s and
// U+212A (Kelvin sign) onto k.
bool EqualFold(std::string_view name, std::string_view key) {
    constexpr std::string_view kLongS = "\xc5\xbf", kKelvin = "\xe2\x84\xaa";
    if (key.size() < name.size()) return false;
    std::size_t at = 0;
    for (char n : name) {
        if (at == key.size()) return false;
        std::string_view rest = key.substr(at);
        char c = rest.front();
        if (static_cast<unsigned char>(c) < 0x80) {
            if (Lower(c) != Lower(n)) return false;
            ++at;
        } else if (Lower(n) == 's' && rest.starts_with(kLongS)) {
            at += kLongS.size();
        } else if (Lower(n) == 'k' && rest.starts_with(kKelvin)) {
            at += kKelvin.size();
        } else {
            return false;
        }
    }
    return at == key.size();
}

}  // namespace

std::size_t FindField(std::span<const std::string_view> names, std::string_view key) {
    for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i] == key) return i;
    for (std::size_t i = 0; i < names.size(); ++i)
        if (EqualFold(names[i], key)) return i;
    return kNoField;
}

}  // namespace tarnholt::json::detail
