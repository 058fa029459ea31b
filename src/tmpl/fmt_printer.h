// The printer behind Sprint and Sprintf: one verb applied to one value with
// Go's fmt flags, width and precision.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/utf8.h"
#include "tmpl/quote.h"
#include "tmpl/value.h"

namespace tarnholt::tmpl::fmtgo {

// Index 16 holds the letter of the hex prefix, so choosing a table sets the case of both digits
// and prefix.
inline constexpr char kLowerDigits[] = "0123456789abcdefx";
inline constexpr char kUpperDigits[] = "0123456789ABCDEFX";

// Bounds width and precision on both sides; one million itself is still accepted.
inline bool TooLarge(long long x) {
    return x > 1'000'000 || x < -1'000'000;
}

// Kept in one struct so that a single assignment resets them between directives. sharp_v and
// plus_v hold '#' and '+' while the verb is 'v'.
struct Flags {
    bool wid_present = false, prec_present = false;
    bool minus = false, plus = false, sharp = false, space = false, zero = false;
    bool plus_v = false, sharp_v = false;
};

// One formatting run: the output buffer and the current verb's flags.
class Printer {
public:
    std::string buf;
    Flags f;
    // Meaningful while f.wid_present is set, as prec is with f.prec_present.
    int wid = 0;
    int prec = 0;
    std::size_t limit = SIZE_MAX;  // stop adding elements past this many bytes

    // The comparison is strict, so a result cut short is longer than limit and the caller can tell
    // it from one that just fits.
    bool Full() const { return buf.size() > limit; }

    void ClearFlags() { f = Flags{}; }

    void PrintArg(const Value& arg, char32_t verb);
    void PrintValue(const Value& v, char32_t verb, int depth);
    void BadVerb(char32_t verb, const Value& arg);

private:
    void WritePadding(int n) {
        // Callers may pass the difference of width and length unchecked; text that is already wide
        // enough gives zero or less.
        if (n <= 0) return;
        buf.append(static_cast<std::size_t>(n), f.zero ? '0' : ' ');
    }
    void Pad(std::string_view s) {
        if (!f.wid_present || wid == 0) {
            buf += s;
            return;
        }
        // Width counts characters, not bytes, so a two-byte letter takes one column.
        int width = wid - static_cast<int>(utf8::RuneCount(s));
        if (!f.minus) {
            WritePadding(width);
            buf += s;
        } else {
            buf += s;
            WritePadding(width);
        }
    }
    std::string_view Truncate(std::string_view s) const {
        if (!f.prec_present) return s;
        int n = prec;
        // Walks whole characters so the cut cannot split one: "héllo" with precision 2 stops at
        // byte 3 and keeps "hé".
        for (std::size_t i = 0; i < s.size(); i += utf8::DecodeRune(s, i).size)
            if (--n < 0) return s.substr(0, i);
        return s;
    }

    void FmtBoolean(bool v) { Pad(v ? "true" : "false"); }
    void FmtInteger(std::uint64_t u, int base, bool is_signed, char32_t verb, const char* digits);
    void FmtUnicode(std::uint64_t u);
    void FmtC(std::uint64_t c) {
        std::string s;
        // Negative integers arrive as huge unsigned values and, like other numbers above the last
        // code point, become the replacement character.
        utf8::AppendRune(s, c > utf8::kMaxRune ? utf8::kRuneError : static_cast<char32_t>(c));
        Pad(s);
    }
    void FmtQc(std::uint64_t c) {
        Pad(QuoteRune(c > utf8::kMaxRune ? utf8::kRuneError : static_cast<char32_t>(c), f.plus));
    }
    void FmtS(std::string_view s) { Pad(Truncate(s)); }
    void FmtSx(std::string_view s, const char* digits);
    void FmtQ(std::string_view s) {
        // Cutting before quoting makes precision count source characters and keeps the closing
        // quote and escapes whole.
        s = Truncate(s);
        if (f.sharp && CanBackquote(s)) {
            Pad("`" + std::string(s) + "`");
            return;
        }
        Pad(QuoteString(s, f.plus));
    }
    void FmtFloat(double v, char verb, int precision);

    void IntVerb(const Value& arg, std::uint64_t v, bool is_signed, char32_t verb);
    void FloatVerb(const Value& arg, double v, char32_t verb);
    void StringVerb(const Value& arg, const std::string& v, char32_t verb);
    void PointerVerb(const Value& arg, char32_t verb);
    void Fmt0x64(std::uint64_t v, bool leading0x) {
        // The prefix depends on leading0x rather than the caller's '#', so the flag is swapped for
        // this one call and then put back.
        bool sharp = f.sharp;
        f.sharp = leading0x;
        FmtInteger(v, 16, false, 'v', kLowerDigits);
        f.sharp = sharp;
    }
};

}  // namespace tarnholt::tmpl::fmtgo
