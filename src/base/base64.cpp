/*
 * Converts bytes to padded Base64 text and back. Encoding packs three bytes into 24 bits and emits
 * four 6-bit symbols; decoding gathers four symbols into a quantum and emits three bytes, with a
 * lookup table built at compile time from the same alphabet. The decoder skips line breaks but
 * fails on any other character outside the alphabet, naming an input offset.
 */
#include "base/base64.h"

#include <array>

namespace tarnholt {
namespace {

constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<int8_t, 256> MakeDecodeTable() {
    std::array<int8_t, 256> table{};
    // Symbols take the values 0 to 63, so -1 marks every byte outside the alphabet, '=' included;
    // the decoder must handle padding before its lookup.
    for (auto& v : table) v = -1;
    for (size_t i = 0; i < kAlphabet.size(); ++i)
        table[static_cast<uint8_t>(kAlphabet[i])] = int8_t(i);
    return table;
}
constexpr auto kDecode = MakeDecodeTable();

Error IllegalAt(size_t offset) {
    return Errorf("illegal base64 data at input byte {}", offset);
}

}  // namespace

std::string Base64Encode(std::string_view bytes) {
    std::string out;
    // Rounds up to whole groups: 4 bytes give (4 + 2) / 3 * 4 = 8 characters.
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        uint32_t v = uint32_t(uint8_t(bytes[i])) << 16 | uint32_t(uint8_t(bytes[i + 1])) << 8 |
                     uint8_t(bytes[i + 2]);
        out += kAlphabet[v >> 18 & 63];
        out += kAlphabet[v >> 12 & 63];
        out += kAlphabet[v >> 6 & 63];
        out += kAlphabet[v & 63];
    }
    size_t rest = bytes.size() - i;
    if (rest > 0) {
        // The missing low bytes count as zero bits. A lone "M" (77) gives the values 19 and 16, so
        // "TQ==".
        uint32_t v = uint32_t(uint8_t(bytes[i])) << 16;
        if (rest == 2) v |= uint32_t(uint8_t(bytes[i + 1])) << 8;
        out += kAlphabet[v >> 18 & 63];
        out += kAlphabet[v >> 12 & 63];
        out += rest == 2 ? kAlphabet[v >> 6 & 63] : '=';
        out += '=';
    }
    return out;
}

Result<std::string> Base64Decode(std::string_view text) {
    std::string out;
    out.reserve(text.size() / 4 * 3);
    // Go ignores CR and LF anywhere in the input; the offsets it reports count them.
    size_t pos = 0;
    auto next = [&](size_t& at) -> int {
        while (pos < text.size() && (text[pos] == '\r' || text[pos] == '\n')) ++pos;
        // -2 means the end of input, a value no byte can have; `at` is then left unchanged.
        if (pos >= text.size()) return -2;
        at = pos;
        return static_cast<uint8_t>(text[pos++]);
    };
    while (true) {
        uint32_t quantum = 0;
        int got = 0;
        size_t at = 0;
        for (; got < 4; ++got) {
            int c = next(at);
            if (c == -2) {
                if (got == 0) return out;
                // Points at the start of the unfinished quantum: "QUI" has length 3 and got 3, so
                // the offset is 0.
                return Fail(IllegalAt(text.size() - size_t(got)));
            }
            if (c == '=') {
                // Padding: only in the last quantum, after at least two symbols.
                if (got < 2) return Fail(IllegalAt(at));
                if (got == 2) {
                    size_t at2 = 0;
                    int c2 = next(at2);
                    if (c2 == -2) return Fail(IllegalAt(text.size()));
                    if (c2 != '=') return Fail(IllegalAt(at2 - 1));
                }
                size_t at_extra = 0;
                // After the padding only line breaks may follow.
                if (next(at_extra) != -2) return Fail(IllegalAt(at_extra));
                // Two symbols hold 12 bits and three hold 18; the 4 or 2 spare low bits are
                // dropped unchecked. "QQ==" gives 1040 >> 4 = 65, "A", and "QR==" gives 1041 >> 4,
                // also 65.
                if (got == 2)
                    out += char(quantum >> 4);
                else {
                    out += char(quantum >> 10);
                    out += char(quantum >> 2 & 0xFF);
                }
                return out;
            }
            int8_t v = kDecode[static_cast<uint8_t>(c)];
            if (v < 0) return Fail(IllegalAt(at));
            quantum = quantum << 6 | uint32_t(v);
        }
        out += char(quantum >> 16);
        out += char(quantum >> 8 & 0xFF);
        out += char(quantum & 0xFF);
    }
}

}  // namespace tarnholt
