/*
 * Formats one value under one verb and appends the text to buf. PrintArg settles nil, %T and %p
 * for a whole argument, then PrintValue picks a path by kind and calls itself for the elements of
 * lists, maps and records. The per-kind verb functions choose a formatter or fall back to BadVerb,
 * and width is applied to the individual elements, not the container. All of them read the shared
 * flags f, so a formatter that changes a flag must restore it before the next element is printed.
 */
#include "tmpl/fmt_printer.h"

#include "base/utf8.h"
#include "tmpl/float_format.h"
#include "tmpl/quote.h"
#include "tmpl/unicode.h"

namespace tarnholt::tmpl::fmtgo {

void Printer::FmtInteger(std::uint64_t u, int base, bool is_signed, char32_t verb,
                         const char* digits) {
    bool negative = is_signed && static_cast<std::int64_t>(u) < 0;
    // Unsigned negation yields the magnitude even for the lowest 64-bit integer, which has no
    // positive counterpart.
    if (negative) u = 0 - u;
    int precision = 0;
    if (f.prec_present) {
        precision = prec;
        // Zero with an explicit precision of 0 has no digits, so just the width is written, in
        // spaces.
        if (precision == 0 && u == 0) {
            bool old_zero = f.zero;
            f.zero = false;
            WritePadding(wid);
            f.zero = old_zero;
            return;
        }
    } else if (f.zero && f.wid_present) {
        // Zero padding becomes a minimum digit count, less one for a sign, so the zeros land after
        // it: %05d of -42 uses 4 digits and gives "-0042".
        precision = wid;
        if (negative || f.plus || f.space) --precision;
    }
    std::string rev;  // digits, least significant first
    // The body runs once even for zero, which therefore prints "0".
    do {
        rev += digits[u % static_cast<unsigned>(base)];
        u /= static_cast<unsigned>(base);
    } while (u != 0);
    while (static_cast<int>(rev.size()) < precision) rev += '0';
    if (f.sharp) {
        // The text is still reversed, so prefixes are appended backwards and the sign last: 255
        // under %#x grows as "ff", "ffx", "ffx0" and reads "0xff" once turned round.
        if (base == 2) {
            rev += "b0";
        } else if (base == 8) {
            // The octal prefix is left out when precision or the value itself already put a zero
            // in front.
            if (rev.back() != '0') rev += '0';
        } else if (base == 16) {
            rev += digits[16];
            rev += '0';
        }
    }
    if (verb == 'O') rev += "o0";
    if (negative) {
        rev += '-';
    } else if (f.plus) {
        rev += '+';
    } else if (f.space) {
        rev += ' ';
    }
    std::string s(rev.rbegin(), rev.rend());
    bool old_zero = f.zero;
    // Wanted zeros are already among the digits; what Pad adds now must be spaces, or they would
    // stand before the sign. An explicit precision thus overrides the '0' flag: %08.3d of 7 gives
    // five spaces and "007".
    f.zero = false;
    Pad(s);
    f.zero = old_zero;
}

void Printer::FmtUnicode(std::uint64_t u) {
    int precision = 4;
    if (f.prec_present && prec > 4) precision = prec;
    std::string hex;
    for (std::uint64_t x = u;; x >>= 4) {
        hex.insert(hex.begin(), kUpperDigits[x & 0xF]);
        if (x < 16) break;
    }
    if (static_cast<int>(hex.size()) < precision)
        hex.insert(0, static_cast<std::size_t>(precision) - hex.size(), '0');
    std::string s = "U+" + hex;
    // With '#' the character follows its code, as in "U+0041 'A'". The range test comes first
    // because a negative integer arrives here as a huge unsigned number that must not be narrowed.
    if (f.sharp && u <= utf8::kMaxRune && unicode::IsPrint(static_cast<char32_t>(u))) {
        s += " '";
        utf8::AppendRune(s, static_cast<char32_t>(u));
        s += '\'';
    }
    bool old_zero = f.zero;
    f.zero = false;
    Pad(s);
    f.zero = old_zero;
}

void Printer::FmtSx(std::string_view s, const char* digits) {
    int length = static_cast<int>(s.size());
    // Precision counts bytes here, unlike Truncate, which counts characters.
    if (f.prec_present && prec < length) length = prec;
    int width = 2 * length;
    if (width > 0) {
        if (f.space) {
            // With both flags, each byte takes four characters plus a separating space: "hi" gives
            // 2 * 2 * 2 + 1 = 9, the length of "0x68 0x69". The width is worked out in advance
            // because the digits go straight into buf.
            if (f.sharp) width *= 2;
            width += length - 1;
        } else if (f.sharp) {
            width += 2;
        }
    } else {
        // Empty input gets its padding but no 0x prefix.
        if (f.wid_present) WritePadding(wid);
        return;
    }
    if (f.wid_present && wid > width && !f.minus) WritePadding(wid - width);
    if (f.sharp) {
        buf += '0';
        buf += digits[16];
    }
    for (int i = 0; i < length; ++i) {
        if (f.space && i > 0) {
            buf += ' ';
            if (f.sharp) {
                buf += '0';
                buf += digits[16];
            }
        }
        // Without the unsigned cast, bytes from 0x80 up could be negative and index outside the
        // digit table.
        auto c = static_cast<unsigned char>(s[static_cast<std::size_t>(i)]);
        buf += digits[c >> 4];
        buf += digits[c & 0xF];
    }
    if (f.wid_present && wid > width && f.minus) WritePadding(wid - width);
}

void Printer::FmtFloat(double v, char verb, int precision) {
    if (f.prec_present) precision = prec;
    std::string num = FormatFloat(v, verb, precision);
    if (num[0] == '-' || num[0] == '+') {
        // keep the sign
    } else {
        // From here num[0] holds a sign, so the tests below can look for the number at index 1. A
        // plus added here is dropped at the end unless a flag asks for it.
        num.insert(num.begin(), '+');
    }
    if (f.space && num[0] == '+' && !f.plus) num[0] = ' ';
    if (num[1] == 'I' || num[1] == 'N') {
        bool old_zero = f.zero;
        // Infinity and NaN are padded with spaces, as zeros in front of them would make no sense.
        // Infinity keeps its plus sign even without the '+' flag.
        f.zero = false;
        if (num[1] == 'N' && !f.space && !f.plus) num.erase(0, 1);
        Pad(num);
        f.zero = old_zero;
        return;
    }
    if (f.sharp && verb != 'b') {
        // '#' keeps the decimal point and, for the 'g' family, trailing zeros. digits counts the
        // significant digits still owed: 1 under %#g starts at 6, uses one and gets five zeros,
        // giving "1.00000".
        int digits = 0;
        if (verb == 'v' || verb == 'g' || verb == 'G' || verb == 'x') {
            digits = precision;
            if (digits == -1) digits = 6;
        }
        std::string tail;
        bool has_decimal_point = false, saw_nonzero_digit = false;
        for (std::size_t i = 1; i < num.size(); ++i) {
            char c = num[i];
            if (c == '.') {
                has_decimal_point = true;
            } else if (c == 'p' || c == 'P' ||
                       ((c == 'e' || c == 'E') && verb != 'x' && verb != 'X')) {
                // The exponent is set aside so the point and zeros go before it: 1e+06 becomes
                // "1.00000e+06". In hex output 'e' is a digit, so there just 'p' or 'P' ends the
                // scan.
                tail = num.substr(i);
                num.resize(i);
                break;
            } else {
                if (c != '0') saw_nonzero_digit = true;
                if (saw_nonzero_digit) --digits;
            }
        }
        if (!has_decimal_point) {
            // A lone zero counts as one digit although the loop skips leading zeros, so %#g of 0
            // gives "0.00000".
            if (num.size() == 2 && num[1] == '0') --digits;
            num += '.';
        }
        for (; digits > 0; --digits) num += '0';
        num += tail;
    }
    if (f.plus || num[0] != '+') {
        if (f.zero && f.wid_present && wid > static_cast<int>(num.size())) {
            // The sign goes out before the zeros: %+07.2f of 3.14159 gives "+003.14".
            buf += num[0];
            WritePadding(wid - static_cast<int>(num.size()));
            buf.append(num, 1);
            return;
        }
        Pad(num);
        return;
    }
    Pad(std::string_view(num).substr(1));
}

void Printer::BadVerb(char32_t verb, const Value& arg) {
    buf += "%!";
    utf8::AppendRune(buf, verb);
    buf += '(';
    if (arg.IsNil()) {
        buf += "<nil>";
    } else {
        buf += arg.TypeName();
        buf += '=';
        // Every kind accepts 'v', so this call cannot come back to BadVerb. The current flags and
        // width still apply to the value shown.
        PrintArg(arg, 'v');
    }
    buf += ')';
}

void Printer::IntVerb(const Value& arg, std::uint64_t v, bool is_signed, char32_t verb) {
    switch (verb) {
        case 'v':
            // Under %#v, unsigned values are written in hex with a 0x prefix, signed ones in
            // decimal.
            if (f.sharp_v && !is_signed) {
                Fmt0x64(v, true);
            } else {
                FmtInteger(v, 10, is_signed, verb, kLowerDigits);
            }
            return;
        case 'd': FmtInteger(v, 10, is_signed, verb, kLowerDigits); return;
        case 'b': FmtInteger(v, 2, is_signed, verb, kLowerDigits); return;
        case 'o':
        case 'O': FmtInteger(v, 8, is_signed, verb, kLowerDigits); return;
        case 'x': FmtInteger(v, 16, is_signed, verb, kLowerDigits); return;
        case 'X': FmtInteger(v, 16, is_signed, verb, kUpperDigits); return;
        case 'c': FmtC(v); return;
        case 'q': FmtQc(v); return;
        case 'U': FmtUnicode(v); return;
        default: BadVerb(verb, arg);
    }
}

void Printer::FloatVerb(const Value& arg, double v, char32_t verb) {
    switch (verb) {
        // A precision of -1 asks for the shortest digits that read back; 'f' and 'e' default to 6
        // places. An explicit precision replaces either in FmtFloat.
        case 'v': FmtFloat(v, 'g', -1); return;
        case 'b':
        case 'g':
        case 'G':
        case 'x':
        case 'X': FmtFloat(v, static_cast<char>(verb), -1); return;
        case 'f':
        case 'e':
        case 'E': FmtFloat(v, static_cast<char>(verb), 6); return;
        // FormatFloat has no 'F' layout, so it is mapped to 'f'.
        case 'F': FmtFloat(v, 'f', 6); return;
        default: BadVerb(verb, arg);
    }
}

void Printer::StringVerb(const Value& arg, const std::string& v, char32_t verb) {
    switch (verb) {
        case 'v':
            if (f.sharp_v) {
                FmtQ(v);
            } else {
                FmtS(v);
            }
            return;
        case 's': FmtS(v); return;
        case 'x': FmtSx(v, kLowerDigits); return;
        case 'X': FmtSx(v, kUpperDigits); return;
        case 'q': FmtQ(v); return;
        default: BadVerb(verb, arg);
    }
}

// Lists, maps and functions print their address for %p, and functions for %v.
void Printer::PointerVerb(const Value& arg, char32_t verb) {
    auto u = reinterpret_cast<std::uintptr_t>(arg.Identity());
    switch (verb) {
        case 'v':
            if (f.sharp_v) {
                buf += '(';
                buf += arg.TypeName();
                buf += ")(";
                Fmt0x64(u, true);
                buf += ')';
            } else {
                // '#' works in reverse for addresses: it removes the 0x prefix.
                Fmt0x64(u, !f.sharp);
            }
            return;
        case 'p': Fmt0x64(u, !f.sharp); return;
        case 'b':
        case 'o':
        case 'd':
        case 'x':
        case 'X': IntVerb(arg, u, false, verb); return;
        default: BadVerb(verb, arg);
    }
}

void Printer::PrintArg(const Value& arg, char32_t verb) {
    if (arg.IsNil()) {
        if (verb == 'T' || verb == 'v') {
            // A nil argument respects the width, while a nil element inside a container is
            // appended without padding.
            Pad("<nil>");
        } else {
            BadVerb(verb, arg);
        }
        return;
    }
    if (verb == 'T') {
        FmtS(arg.TypeName());
        return;
    }
    if (verb == 'p') {
        if (arg.IsList() || arg.IsMap() || arg.IsFunc()) {
            PointerVerb(arg, 'p');
        } else {
            BadVerb(verb, arg);
        }
        return;
    }
    PrintValue(arg, verb, 0);
}

void Printer::PrintValue(const Value& v, char32_t verb, int depth) {
    // %w is only meaningful to Errorf; everything else reports it.
    if (verb == 'w') {
        BadVerb(verb, v);
        return;
    }
    switch (v.GetKind()) {
        case Value::Kind::kNil:
            // A nil element inside a list, map or record.
            buf += f.sharp_v ? "interface {}(nil)" : "<nil>";
            return;
        case Value::Kind::kBool:
            if (verb == 't' || verb == 'v') {
                FmtBoolean(v.AsBool());
            } else {
                BadVerb(verb, v);
            }
            return;
        case Value::Kind::kInt:
            // The cast keeps the bit pattern, and FmtInteger recovers the sign when is_signed is
            // set. Bytes are passed as unsigned.
            IntVerb(v, static_cast<std::uint64_t>(v.AsInt()), !v.IsByte(), verb);
            return;
        case Value::Kind::kFloat: FloatVerb(v, v.AsFloat(), verb); return;
        case Value::Kind::kString: StringVerb(v, v.AsString(), verb); return;
        case Value::Kind::kMap: {
            buf += f.sharp_v ? v.TypeName() + "{" : "map[";
            bool first = true;
            for (const auto& [key, elem] : v.AsMap()) {
                // Past the limit the remaining entries are dropped, but the closing bracket is
                // still written. Records and lists do the same.
                if (Full()) break;
                if (!first) buf += f.sharp_v ? ", " : " ";
                first = false;
                // Keys are printed with the same verb as the elements, so a verb that does not
                // suit the key's kind puts an error form in its place.
                PrintValue(Value(key), verb, depth + 1);
                buf += ':';
                PrintValue(elem, verb, depth + 1);
            }
            buf += f.sharp_v ? '}' : ']';
            return;
        }
        case Value::Kind::kRecord: {
            if (f.sharp_v) buf += v.RecordType();
            buf += '{';
            bool first = true;
            for (const auto& [name, field] : v.AsRecordFields()) {
                if (Full()) break;
                if (!first) buf += f.sharp_v ? ", " : " ";
                first = false;
                // Plain %v prints just the field values, as in "{1 2}"; '+' and '#' put the name
                // and a colon before them.
                if (f.plus_v || f.sharp_v) {
                    buf += name;
                    buf += ':';
                }
                PrintValue(field, verb, depth + 1);
            }
            buf += '}';
            return;
        }
        case Value::Kind::kList: {
            if (f.sharp_v) buf += v.TypeName();
            buf += f.sharp_v ? '{' : '[';
            bool first = true;
            for (const Value& elem : v.AsList()) {
                if (Full()) break;
                if (!first) buf += f.sharp_v ? ", " : " ";
                first = false;
                // Verb, flags and width carry over to the elements: %3d of a list of 1 and 2 gives
                // "[  1   2]".
                PrintValue(elem, verb, depth + 1);
            }
            buf += f.sharp_v ? '}' : ']';
            return;
        }
        case Value::Kind::kFunc: PointerVerb(v, verb); return;
    }
}

}  // namespace tarnholt::tmpl::fmtgo
