// Runs of string bytes found eight at a time: string contents are most of a
// document, and the syntax check and the decoder both step over them.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace tarnholt::json::detail {

static_assert(std::endian::native == std::endian::little, "byte masks assume little-endian loads");

inline constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
inline constexpr std::uint64_t kHighs = 0x8080808080808080ULL;

// Masks with bit 7 set in bytes of `w` that match. Bytes above the first
// match may be marked wrongly; the lowest mark is always exact.
constexpr std::uint64_t BelowMask(std::uint64_t w, unsigned n) {
    return (w - kOnes * n) & ~w & kHighs;
}  // n <= 128
constexpr std::uint64_t EqualMask(std::uint64_t w, unsigned char c) {
    return BelowMask(w ^ (kOnes * c), 1);
}

inline std::uint64_t Load8(const char* p) {
    std::uint64_t w;
    std::memcpy(&w, p, sizeof w);
    return w;
}

inline std::size_t FirstMarked(std::uint64_t mask) {
    return static_cast<std::size_t>(std::countr_zero(mask)) / 8;
}

// The first index from `i` on holding '"', '\\' or a control byte (which
// end a run of plain string bytes), else s.size().
inline std::size_t StringRunEnd(std::string_view s, std::size_t i) {
    for (; i + 8 <= s.size(); i += 8) {
        std::uint64_t w = Load8(s.data() + i);
        if (auto mask = EqualMask(w, '"') | EqualMask(w, '\\') | BelowMask(w, 0x20))
            return i + FirstMarked(mask);
    }
    auto stops = [](unsigned char c) { return c == '"' || c == '\\' || c < 0x20; };
    while (i < s.size() && !stops(static_cast<unsigned char>(s[i]))) ++i;
    return i;
}

// The first index from `i` on holding '"', '\\' or a non-ASCII byte, else
// s.size().
inline std::size_t AsciiStringRunEnd(std::string_view s, std::size_t i) {
    for (; i + 8 <= s.size(); i += 8) {
        std::uint64_t w = Load8(s.data() + i);
        if (auto mask = (w & kHighs) | EqualMask(w, '"') | EqualMask(w, '\\'))
            return i + FirstMarked(mask);
    }
    while (i < s.size() && s[i] != '"' && s[i] != '\\' && static_cast<unsigned char>(s[i]) < 0x80)
        ++i;
    return i;
}

// The first index from `i` on holding '\\' or a non-ASCII byte, else s.size().
inline std::size_t AsciiRunEnd(std::string_view s, std::size_t i) {
    for (; i + 8 <= s.size(); i += 8) {
        std::uint64_t w = Load8(s.data() + i);
        if (auto mask = (w & kHighs) | EqualMask(w, '\\')) return i + FirstMarked(mask);
    }
    while (i < s.size() && s[i] != '\\' && static_cast<unsigned char>(s[i]) < 0x80) ++i;
    return i;
}

}  // namespace tarnholt::json::detail
