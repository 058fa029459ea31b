#include "hreq/address.h"
#include "hreq/transport.h"

namespace tarnholt::hreq {

std::string CanonicalHeaderKey(std::string_view name) {
    for (char c : name)
        if (!IsTokenByte(c)) return std::string(name);
    std::string key(name);
    bool upper = true;
    for (char& c : key) {
        if (upper && c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
        else if (!upper && c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        upper = c == '-';
    }
    return key;
}

}  // namespace tarnholt::hreq
