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

inline constexpr char kLowerDigits[] = "0123456789abcdefx";
inline constexpr char kUpperDigits[] = "0123456789ABCDEFX";

inline bool tooLarge(long long x) {
    return x > 1'000'000 || x < -1'000'000;
}

struct Flags {
    bool widPresent = false, precPresent = false;
    bool minus = false, plus = false, sharp = false, space = false, zero = false;
    bool plusV = false, sharpV = false;
};

// One formatting run: the output buffer and the current verb's flags.
class Printer {
public:
    std::string buf;
    Flags f;
    int wid = 0;
    int prec = 0;
    std::size_t limit = SIZE_MAX;  // stop adding elements past this many bytes

    bool full() const { return buf.size() > limit; }

    void clearFlags() { f = Flags{}; }

    void printArg(const Value& arg, char32_t verb);
    void printValue(const Value& v, char32_t verb, int depth);
    void badVerb(char32_t verb, const Value& arg);

private:
    void writePadding(int n) {
        if (n <= 0) return;
        buf.append(static_cast<std::size_t>(n), f.zero ? '0' : ' ');
    }
    void pad(std::string_view s) {
        if (!f.widPresent || wid == 0) {
            buf += s;
            return;
        }
        int width = wid - static_cast<int>(utf8::RuneCount(s));
        if (!f.minus) {
            writePadding(width);
            buf += s;
        } else {
            buf += s;
            writePadding(width);
        }
    }
    std::string_view truncate(std::string_view s) const {
        if (!f.precPresent) return s;
        int n = prec;
        for (std::size_t i = 0; i < s.size(); i += utf8::DecodeRune(s, i).size)
            if (--n < 0) return s.substr(0, i);
        return s;
    }

    void fmtBoolean(bool v) { pad(v ? "true" : "false"); }
    void fmtInteger(std::uint64_t u, int base, bool isSigned, char32_t verb, const char* digits);
    void fmtUnicode(std::uint64_t u);
    void fmtC(std::uint64_t c) {
        std::string s;
        utf8::AppendRune(s, c > utf8::kMaxRune ? utf8::kRuneError : static_cast<char32_t>(c));
        pad(s);
    }
    void fmtQc(std::uint64_t c) {
        pad(QuoteRune(c > utf8::kMaxRune ? utf8::kRuneError : static_cast<char32_t>(c), f.plus));
    }
    void fmtS(std::string_view s) { pad(truncate(s)); }
    void fmtSx(std::string_view s, const char* digits);
    void fmtQ(std::string_view s) {
        s = truncate(s);
        if (f.sharp && CanBackquote(s)) {
            pad("`" + std::string(s) + "`");
            return;
        }
        pad(QuoteString(s, f.plus));
    }
    void fmtFloat(double v, char verb, int precision);

    void intVerb(const Value& arg, std::uint64_t v, bool isSigned, char32_t verb);
    void floatVerb(const Value& arg, double v, char32_t verb);
    void stringVerb(const Value& arg, const std::string& v, char32_t verb);
    void pointerVerb(const Value& arg, char32_t verb);
    void fmt0x64(std::uint64_t v, bool leading0x) {
        bool sharp = f.sharp;
        f.sharp = leading0x;
        fmtInteger(v, 16, false, 'v', kLowerDigits);
        f.sharp = sharp;
    }
};

}  // namespace tarnholt::tmpl::fmtgo
