/*
 * Checks UUID text by choosing the form from its length, reducing the braced and prefixed forms to
 * the canonical check, and builds new UUIDs from 16 random bytes with the version and variant bits
 * overwritten.
 */
#include "base/uuid.h"

#include <cctype>
#include <cstdint>
#include <random>

namespace tarnholt {
namespace {

bool IsHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool IsCanonical(std::string_view s) {
    if (s.size() != 36) return false;
    for (size_t i = 0; i < s.size(); ++i) {
        bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? s[i] != '-' : !IsHex(s[i])) return false;
    }
    return true;
}

bool EqualFoldAscii(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

}  // namespace

bool IsValidUuid(std::string_view s) {
    switch (s.size()) {
        case 36: return IsCanonical(s);
        case 32:
            for (char c : s)
                if (!IsHex(c)) return false;
            return true;
        case 38: return s.front() == '{' && s.back() == '}' && IsCanonical(s.substr(1, 36));
        // The prefix matches in either case; its 9 characters leave exactly the 36 that
        // IsCanonical requires.
        case 45: return EqualFoldAscii(s.substr(0, 9), "urn:uuid:") && IsCanonical(s.substr(9));
        default: return false;
    }
}

std::string NewUuidV4() {
    std::random_device rd;
    unsigned char b[16];
    for (int i = 0; i < 16; i += 4) {
        uint32_t r = rd();
        for (int j = 0; j < 4; ++j) b[i + j] = static_cast<unsigned char>(r >> (8 * j));
    }
    // Only the high four bits are replaced: 0xA7 becomes 0x47, so the third group starts with 4.
    b[6] = (b[6] & 0x0F) | 0x40;  // version 4
    b[8] = (b[8] & 0x3F) | 0x80;  // RFC 4122 variant
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(36);
    for (int i = 0; i < 16; ++i) {
        // Dashes before bytes 4, 6, 8 and 10 land at text positions 8, 13, 18 and 23, where
        // IsCanonical expects them.
        if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
        out += kHex[b[i] >> 4];
        out += kHex[b[i] & 15];
    }
    return out;
}

}  // namespace tarnholt
