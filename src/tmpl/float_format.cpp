/*
 * Turns a double into text in the layout a format letter asks for. FormatFloat splits the bits
 * into sign, exponent and mantissa; 'b', 'x' and 'X' print from those, while the decimal layouts
 * take digits from std::to_chars through DecimalDigits and arrange them in FmtE, FmtF or FmtG. 'f'
 * with a given precision bypasses the helpers and returns the to_chars text. DecimalDigits drops
 * the sign, so the helpers receive it separately as neg.
 */
#include "tmpl/float_format.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace tarnholt::tmpl {
namespace {

// Decimal digits d (no trailing zeros) with the decimal point dp places in:
// value = 0.d × 10^dp. Zero has no digits.
struct Digits {
    // 1234 is held as d "1234" with dp 4, and 0.05 as d "5" with dp -1.
    std::string d;
    int dp = 0;
};

// |v| rounded to `digits` significant digits, or the shortest that reads back when digits < 0.
Digits DecimalDigits(double v, int digits) {
    v = std::abs(v);
    Digits out;
    if (v == 0) return out;
    std::vector<char> buf(static_cast<std::size_t>(std::max(digits, 0)) + 32);
    std::to_chars_result r =
        digits < 0
            ? std::to_chars(buf.data(), buf.data() + buf.size(), v, std::chars_format::scientific)
            : std::to_chars(buf.data(), buf.data() + buf.size(), v, std::chars_format::scientific,
                            std::max(digits - 1, 0));
    std::string_view s(buf.data(), static_cast<std::size_t>(r.ptr - buf.data()));
    std::size_t e = s.find('e');
    for (char c : s.substr(0, e))
        if (c != '.') out.d += c;
    // Scientific text has one digit before the point while Digits has none, hence the + 1:
    // "1.234e+03" gives dp 4. atoi accepts the leading '+'.
    out.dp = std::atoi(std::string(s.substr(e + 1)).c_str()) + 1;
    while (!out.d.empty() && out.d.back() == '0') out.d.pop_back();
    if (out.d.empty()) out.dp = 0;
    return out;
}

void AppendExponent(std::string& out, int exp, int min_digits) {
    out += exp < 0 ? '-' : '+';
    std::string digits = std::to_string(std::abs(exp));
    if (digits.size() < static_cast<std::size_t>(min_digits))
        out.append(static_cast<std::size_t>(min_digits) - digits.size(), '0');
    out += digits;
}

std::string FmtE(bool neg, const Digits& d, int prec, char fmt) {
    std::string out;
    if (neg) out += '-';
    out += d.d.empty() ? '0' : d.d[0];
    if (prec > 0) {
        out += '.';
        int nd = static_cast<int>(d.d.size());
        // DecimalDigits strips trailing zeros, so places past the end of d are filled with '0'
        // here.
        for (int i = 1; i <= prec; ++i) out += i < nd ? d.d[static_cast<std::size_t>(i)] : '0';
    }
    out += fmt;
    AppendExponent(out, d.d.empty() ? 0 : d.dp - 1, 2);
    return out;
}

std::string FmtF(bool neg, const Digits& d, int prec) {
    std::string out;
    if (neg) out += '-';
    int nd = static_cast<int>(d.d.size());
    if (d.dp > 0) {
        int m = std::min(nd, d.dp);
        out.append(d.d, 0, static_cast<std::size_t>(m));
        out.append(static_cast<std::size_t>(d.dp - m), '0');
    } else {
        out += '0';
    }
    if (prec > 0) {
        out += '.';
        for (int i = 1; i <= prec; ++i) {
            // j is the index in d of the i-th decimal place. A negative j is a zero between the
            // point and the first digit: d "5" with dp -1 gives j -1, then 0, printing "0.05".
            int j = d.dp + i - 1;
            out += j >= 0 && j < nd ? d.d[static_cast<std::size_t>(j)] : '0';
        }
    }
    return out;
}

std::string FmtG(bool neg, const Digits& digs, int prec, bool shortest, char fmt) {
    int nd = static_cast<int>(digs.d.size());
    int eprec = prec;
    if (eprec > nd && nd >= digs.dp) eprec = nd;
    // With shortest digits the switch to exponent form is fixed at 6, so 100000 stays "100000" and
    // 1000000 becomes "1e+06".
    if (shortest) eprec = 6;
    int exp = digs.dp - 1;
    if (exp < -4 || exp >= eprec) {
        if (prec > nd) prec = nd;
        // The letter offset turns 'g' into 'e' and 'G' into 'E', keeping the case of the exponent
        // letter.
        return FmtE(neg, digs, prec - 1, static_cast<char>(fmt + 'e' - 'g'));
    }
    if (prec > digs.dp) prec = nd;
    return FmtF(neg, digs, std::max(prec - digs.dp, 0));
}

std::string FmtB(bool neg, std::uint64_t mant, int exp) {
    std::string out = neg ? "-" : "";
    out += std::to_string(mant);
    out += 'p';
    // mant is a whole number here, with 52 fraction bits counted in, so the exponent drops by 52:
    // 1.0 prints as "4503599627370496p-52".
    exp -= 52;
    if (exp >= 0) out += '+';
    out += std::to_string(exp);
    return out;
}

std::string FmtX(int prec, char fmt, bool neg, std::uint64_t mant, int exp) {
    if (mant == 0) exp = 0;
    // Puts the leading one at bit 60, so the fraction below it splits into whole hex digits. The
    // loop then shifts subnormals up to the same position, lowering exp to match.
    mant <<= 60 - 52;
    while (mant != 0 && (mant & (std::uint64_t{1} << 60)) == 0) {
        mant <<= 1;
        --exp;
    }
    if (prec >= 0 && prec < 15) {
        unsigned shift = static_cast<unsigned>(prec * 4);
        std::uint64_t extra = (mant << shift) & ((std::uint64_t{1} << 60) - 1);
        mant >>= 60 - shift;
        // Rounds half to even: an exact half exceeds the limit only when the last kept bit is odd.
        // With prec 0, 1.5 rounds up to 2, which sets bit 61, so the mantissa is halved and exp
        // raised, giving "0x1p+01".
        if ((extra | (mant & 1)) > (std::uint64_t{1} << 59)) ++mant;
        mant <<= 60 - shift;
        if (mant & (std::uint64_t{1} << 61)) {
            mant >>= 1;
            ++exp;
        }
    }
    const char* hex = fmt == 'X' ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string out = neg ? "-" : "";
    out += '0';
    out += fmt;
    out += static_cast<char>('0' + ((mant >> 60) & 1));
    mant <<= 4;
    if (prec < 0 && mant != 0) {
        out += '.';
        for (; mant != 0; mant <<= 4) out += hex[(mant >> 60) & 15];
    } else if (prec > 0) {
        out += '.';
        for (int i = 0; i < prec; ++i, mant <<= 4) out += hex[(mant >> 60) & 15];
    }
    out += fmt == 'X' ? 'P' : 'p';
    AppendExponent(out, exp, 2);
    return out;
}

}  // namespace

std::string FormatFloat(double v, char fmt, int prec) {
    auto bits = std::bit_cast<std::uint64_t>(v);
    bool neg = (bits >> 63) != 0;
    int exp = static_cast<int>((bits >> 52) & 0x7FF);
    std::uint64_t mant = bits & ((std::uint64_t{1} << 52) - 1);
    // Infinities and NaN must leave before the digit code, which expects an exponent in the
    // to_chars text.
    if (exp == 0x7FF) return mant != 0 ? "NaN" : neg ? "-Inf" : "+Inf";
    if (exp == 0) {
        // Subnormals share the scale of exponent 1 but have no implicit leading bit.
        ++exp;
    } else {
        mant |= std::uint64_t{1} << 52;
    }
    exp -= 1023;
    if (fmt == 'b') return FmtB(neg, mant, exp);
    if (fmt == 'x' || fmt == 'X') return FmtX(prec, fmt, neg, mant, exp);

    bool shortest = prec < 0;
    switch (fmt) {
        case 'e':
        case 'E': {
            // prec counts places after the point, so one more significant digit is requested for
            // the place before it.
            Digits d = DecimalDigits(v, shortest ? -1 : prec + 1);
            if (shortest) prec = std::max(static_cast<int>(d.d.size()) - 1, 0);
            return FmtE(neg, d, prec, fmt);
        }
        case 'f': {
            if (shortest) {
                Digits d = DecimalDigits(v, -1);
                return FmtF(neg, d, std::max(static_cast<int>(d.d.size()) - d.dp, 0));
            }
            // Fixed notation rounds at a decimal place, not a digit count.
            std::vector<char> buf(static_cast<std::size_t>(prec) + 330);
            // The largest double has 309 integer digits, so 330 extra bytes leave room for them,
            // the sign and the point. v keeps its sign here.
            auto r = std::to_chars(buf.data(), buf.data() + buf.size(), v, std::chars_format::fixed,
                                   prec);
            return std::string(buf.data(), r.ptr);
        }
        case 'g':
        case 'G': {
            if (!shortest && prec == 0) prec = 1;
            Digits d = DecimalDigits(v, shortest ? -1 : prec);
            if (shortest) prec = static_cast<int>(d.d.size());
            return FmtG(neg, d, prec, shortest, fmt);
        }
        default: break;
    }
    return std::string("%") + fmt;
}

}  // namespace tarnholt::tmpl
