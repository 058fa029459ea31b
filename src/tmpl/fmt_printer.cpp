#include "tmpl/fmt_printer.h"

#include "base/utf8.h"
#include "tmpl/float_format.h"
#include "tmpl/quote.h"
#include "tmpl/unicode.h"

namespace tarnholt::tmpl::fmtgo {

void Printer::fmtInteger(std::uint64_t u, int base, bool isSigned, char32_t verb,
                         const char* digits) {
    bool negative = isSigned && static_cast<std::int64_t>(u) < 0;
    if (negative) u = 0 - u;
    int precision = 0;
    if (f.precPresent) {
        precision = prec;
        if (precision == 0 && u == 0) {
            bool oldZero = f.zero;
            f.zero = false;
            writePadding(wid);
            f.zero = oldZero;
            return;
        }
    } else if (f.zero && f.widPresent) {
        precision = wid;
        if (negative || f.plus || f.space) --precision;
    }
    std::string rev;  // digits, least significant first
    do {
        rev += digits[u % static_cast<unsigned>(base)];
        u /= static_cast<unsigned>(base);
    } while (u != 0);
    while (static_cast<int>(rev.size()) < precision) rev += '0';
    if (f.sharp) {
        if (base == 2) {
            rev += "b0";
        } else if (base == 8) {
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
    bool oldZero = f.zero;
    f.zero = false;
    pad(s);
    f.zero = oldZero;
}

void Printer::fmtUnicode(std::uint64_t u) {
    int precision = 4;
    if (f.precPresent && prec > 4) precision = prec;
    std::string hex;
    for (std::uint64_t x = u;; x >>= 4) {
        hex.insert(hex.begin(), kUpperDigits[x & 0xF]);
        if (x < 16) break;
    }
    if (static_cast<int>(hex.size()) < precision)
        hex.insert(0, static_cast<std::size_t>(precision) - hex.size(), '0');
    std::string s = "U+" + hex;
    if (f.sharp && u <= utf8::kMaxRune && unicode::IsPrint(static_cast<char32_t>(u))) {
        s += " '";
        utf8::AppendRune(s, static_cast<char32_t>(u));
        s += '\'';
    }
    bool oldZero = f.zero;
    f.zero = false;
    pad(s);
    f.zero = oldZero;
}

void Printer::fmtSx(std::string_view s, const char* digits) {
    int length = static_cast<int>(s.size());
    if (f.precPresent && prec < length) length = prec;
    int width = 2 * length;
    if (width > 0) {
        if (f.space) {
            if (f.sharp) width *= 2;
            width += length - 1;
        } else if (f.sharp) {
            width += 2;
        }
    } else {
        if (f.widPresent) writePadding(wid);
        return;
    }
    if (f.widPresent && wid > width && !f.minus) writePadding(wid - width);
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
        auto c = static_cast<unsigned char>(s[static_cast<std::size_t>(i)]);
        buf += digits[c >> 4];
        buf += digits[c & 0xF];
    }
    if (f.widPresent && wid > width && f.minus) writePadding(wid - width);
}

void Printer::fmtFloat(double v, char verb, int precision) {
    if (f.precPresent) precision = prec;
    std::string num = FormatFloat(v, verb, precision);
    if (num[0] == '-' || num[0] == '+') {
        // keep the sign
    } else {
        num.insert(num.begin(), '+');
    }
    if (f.space && num[0] == '+' && !f.plus) num[0] = ' ';
    if (num[1] == 'I' || num[1] == 'N') {
        bool oldZero = f.zero;
        f.zero = false;
        if (num[1] == 'N' && !f.space && !f.plus) num.erase(0, 1);
        pad(num);
        f.zero = oldZero;
        return;
    }
    if (f.sharp && verb != 'b') {
        int digits = 0;
        if (verb == 'v' || verb == 'g' || verb == 'G' || verb == 'x') {
            digits = precision;
            if (digits == -1) digits = 6;
        }
        std::string tail;
        bool hasDecimalPoint = false, sawNonzeroDigit = false;
        for (std::size_t i = 1; i < num.size(); ++i) {
            char c = num[i];
            if (c == '.') {
                hasDecimalPoint = true;
            } else if (c == 'p' || c == 'P' ||
                       ((c == 'e' || c == 'E') && verb != 'x' && verb != 'X')) {
                tail = num.substr(i);
                num.resize(i);
                break;
            } else {
                if (c != '0') sawNonzeroDigit = true;
                if (sawNonzeroDigit) --digits;
            }
        }
        if (!hasDecimalPoint) {
            if (num.size() == 2 && num[1] == '0') --digits;
            num += '.';
        }
        for (; digits > 0; --digits) num += '0';
        num += tail;
    }
    if (f.plus || num[0] != '+') {
        if (f.zero && f.widPresent && wid > static_cast<int>(num.size())) {
            buf += num[0];
            writePadding(wid - static_cast<int>(num.size()));
            buf.append(num, 1);
            return;
        }
        pad(num);
        return;
    }
    pad(std::string_view(num).substr(1));
}

void Printer::badVerb(char32_t verb, const Value& arg) {
    buf += "%!";
    utf8::AppendRune(buf, verb);
    buf += '(';
    if (arg.IsNil()) {
        buf += "<nil>";
    } else {
        buf += arg.TypeName();
        buf += '=';
        printArg(arg, 'v');
    }
    buf += ')';
}

void Printer::intVerb(const Value& arg, std::uint64_t v, bool isSigned, char32_t verb) {
    switch (verb) {
        case 'v':
            if (f.sharpV && !isSigned) {
                fmt0x64(v, true);
            } else {
                fmtInteger(v, 10, isSigned, verb, kLowerDigits);
            }
            return;
        case 'd': fmtInteger(v, 10, isSigned, verb, kLowerDigits); return;
        case 'b': fmtInteger(v, 2, isSigned, verb, kLowerDigits); return;
        case 'o':
        case 'O': fmtInteger(v, 8, isSigned, verb, kLowerDigits); return;
        case 'x': fmtInteger(v, 16, isSigned, verb, kLowerDigits); return;
        case 'X': fmtInteger(v, 16, isSigned, verb, kUpperDigits); return;
        case 'c': fmtC(v); return;
        case 'q': fmtQc(v); return;
        case 'U': fmtUnicode(v); return;
        default: badVerb(verb, arg);
    }
}

void Printer::floatVerb(const Value& arg, double v, char32_t verb) {
    switch (verb) {
        case 'v': fmtFloat(v, 'g', -1); return;
        case 'b':
        case 'g':
        case 'G':
        case 'x':
        case 'X': fmtFloat(v, static_cast<char>(verb), -1); return;
        case 'f':
        case 'e':
        case 'E': fmtFloat(v, static_cast<char>(verb), 6); return;
        case 'F': fmtFloat(v, 'f', 6); return;
        default: badVerb(verb, arg);
    }
}

void Printer::stringVerb(const Value& arg, const std::string& v, char32_t verb) {
    switch (verb) {
        case 'v':
            if (f.sharpV) {
                fmtQ(v);
            } else {
                fmtS(v);
            }
            return;
        case 's': fmtS(v); return;
        case 'x': fmtSx(v, kLowerDigits); return;
        case 'X': fmtSx(v, kUpperDigits); return;
        case 'q': fmtQ(v); return;
        default: badVerb(verb, arg);
    }
}

// Lists, maps and functions print their address for %p, and functions for %v.
void Printer::pointerVerb(const Value& arg, char32_t verb) {
    auto u = reinterpret_cast<std::uintptr_t>(arg.Identity());
    switch (verb) {
        case 'v':
            if (f.sharpV) {
                buf += '(';
                buf += arg.TypeName();
                buf += ")(";
                fmt0x64(u, true);
                buf += ')';
            } else {
                fmt0x64(u, !f.sharp);
            }
            return;
        case 'p': fmt0x64(u, !f.sharp); return;
        case 'b':
        case 'o':
        case 'd':
        case 'x':
        case 'X': intVerb(arg, u, false, verb); return;
        default: badVerb(verb, arg);
    }
}

void Printer::printArg(const Value& arg, char32_t verb) {
    if (arg.IsNil()) {
        if (verb == 'T' || verb == 'v') {
            pad("<nil>");
        } else {
            badVerb(verb, arg);
        }
        return;
    }
    if (verb == 'T') {
        fmtS(arg.TypeName());
        return;
    }
    if (verb == 'p') {
        if (arg.IsList() || arg.IsMap() || arg.IsFunc()) {
            pointerVerb(arg, 'p');
        } else {
            badVerb(verb, arg);
        }
        return;
    }
    printValue(arg, verb, 0);
}

void Printer::printValue(const Value& v, char32_t verb, int depth) {
    // %w is only meaningful to Errorf; everything else reports it.
    if (verb == 'w') {
        badVerb(verb, v);
        return;
    }
    switch (v.kind()) {
        case Value::Kind::Nil:
            // A nil element inside a list, map or record.
            buf += f.sharpV ? "interface {}(nil)" : "<nil>";
            return;
        case Value::Kind::Bool:
            if (verb == 't' || verb == 'v') {
                fmtBoolean(v.AsBool());
            } else {
                badVerb(verb, v);
            }
            return;
        case Value::Kind::Int:
            intVerb(v, static_cast<std::uint64_t>(v.AsInt()), !v.IsByte(), verb);
            return;
        case Value::Kind::Float: floatVerb(v, v.AsFloat(), verb); return;
        case Value::Kind::String: stringVerb(v, v.AsString(), verb); return;
        case Value::Kind::Map: {
            buf += f.sharpV ? v.TypeName() + "{" : "map[";
            bool first = true;
            for (const auto& [key, elem] : v.AsMap()) {
                if (full()) break;
                if (!first) buf += f.sharpV ? ", " : " ";
                first = false;
                printValue(Value(key), verb, depth + 1);
                buf += ':';
                printValue(elem, verb, depth + 1);
            }
            buf += f.sharpV ? '}' : ']';
            return;
        }
        case Value::Kind::Record: {
            if (f.sharpV) buf += v.RecordType();
            buf += '{';
            bool first = true;
            for (const auto& [name, field] : v.AsRecordFields()) {
                if (full()) break;
                if (!first) buf += f.sharpV ? ", " : " ";
                first = false;
                if (f.plusV || f.sharpV) {
                    buf += name;
                    buf += ':';
                }
                printValue(field, verb, depth + 1);
            }
            buf += '}';
            return;
        }
        case Value::Kind::List: {
            if (f.sharpV) buf += v.TypeName();
            buf += f.sharpV ? '{' : '[';
            bool first = true;
            for (const Value& elem : v.AsList()) {
                if (full()) break;
                if (!first) buf += f.sharpV ? ", " : " ";
                first = false;
                printValue(elem, verb, depth + 1);
            }
            buf += f.sharpV ? '}' : ']';
            return;
        }
        case Value::Kind::Func: pointerVerb(v, verb); return;
    }
}

}  // namespace tarnholt::tmpl::fmtgo
