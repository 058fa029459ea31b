/*
 * Builds Go-style formatted text by driving one Printer per call and moving its buffer out at the
 * end. Sprintf reads the format left to right: literal text is copied, then a directive's flags,
 * argument index, width, precision and verb are stored in the Printer before PrintArg formats the
 * chosen argument. Mistakes in the format become text in the result instead of failures. max_bytes
 * is tested between arguments or directives, so output can run past it.
 */
#include "tmpl/fmt_go.h"

#include <cstdint>

#include "base/utf8.h"
#include "tmpl/fmt_printer.h"

namespace tarnholt::tmpl {
namespace {

using fmtgo::Printer;
using fmtgo::TooLarge;

// Go's parsenum: digits from s[i], refusing absurd widths.
bool ParseNum(std::string_view s, std::size_t& i, int& num) {
    num = 0;
    bool isnum = false;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
        // The test precedes the multiplication, so num stays at or below 10,000,009 and fits an
        // int. On refusal i jumps to the end of s, which makes Sprintf report a missing verb for
        // an absurd width.
        if (TooLarge(num)) {
            i = s.size();
            num = 0;
            return false;
        }
        num = num * 10 + (s[i] - '0');
        isnum = true;
    }
    return isnum;
}

bool IntFromArg(std::span<const Value> a, std::size_t& arg_num, int& num) {
    num = 0;
    bool is_int = false;
    if (arg_num < a.size()) {
        const Value& v = a[arg_num];
        if (v.IsInt()) {
            std::int64_t n = v.AsInt();
            if (!TooLarge(n)) {
                num = static_cast<int>(n);
                is_int = true;
            }
        }
        // An argument of the wrong type is used up as well, so the verb takes the one after it.
        ++arg_num;
    }
    return is_int;
}

}  // namespace

std::string Sprint(std::span<const Value> args, std::size_t max_bytes) {
    Printer p;
    p.limit = max_bytes;
    bool prev_string = false;
    for (std::size_t i = 0; i < args.size() && !p.Full(); ++i) {
        bool is_string = args[i].IsString();
        // A space goes between two operands when neither is a string: "a", 1, 2, "b" gives "a1
        // 2b".
        if (i > 0 && !is_string && !prev_string) p.buf += ' ';
        p.PrintArg(args[i], 'v');
        prev_string = is_string;
    }
    // buf is a member of p, so without std::move the return would copy it.
    return std::move(p.buf);
}

std::string Sprintln(std::span<const Value> args, std::size_t max_bytes) {
    Printer p;
    p.limit = max_bytes;
    for (std::size_t i = 0; i < args.size() && !p.Full(); ++i) {
        if (i > 0) p.buf += ' ';
        p.PrintArg(args[i], 'v');
    }
    p.buf += '\n';
    return std::move(p.buf);
}

std::string Sprintf(std::string_view format, std::span<const Value> a, std::size_t max_bytes) {
    Printer p;
    p.limit = max_bytes;
    const std::size_t end = format.size();
    std::size_t arg_num = 0;
    // True while an index has been read that no '*' has used yet; a literal width or a precision
    // following it is an error.
    bool after_index = false;
    bool reordered = false;
    bool good_arg_num = true;

    // "[n]" at format[i]: selects argument n (one-based).
    auto arg_number = [&](std::size_t& i) {
        if (i >= end || format[i] != '[') return false;
        reordered = true;
        std::size_t close = format.find(']', i + 1);
        if (end - i < 3 || close == std::string_view::npos) {
            ++i;
            good_arg_num = false;
            return false;
        }
        std::size_t j = i + 1;
        int index = 0;
        bool ok = ParseNum(format.substr(0, close), j, index) && j == close;
        i = close + 1;
        if (ok && index >= 1 && static_cast<std::size_t>(index) <= a.size()) {
            arg_num = static_cast<std::size_t>(index - 1);
            return true;
        }
        good_arg_num = false;
        return ok;
    };

    for (std::size_t i = 0; i < end && !p.Full();) {
        good_arg_num = true;
        std::size_t lasti = i;
        while (i < end && format[i] != '%') ++i;
        if (i > lasti) p.buf.append(format.substr(lasti, i - lasti));
        if (i >= end) break;
        ++i;
        // This resets the flags but not wid and prec, whose old values are ignored while their
        // present flags are false.
        p.ClearFlags();
        bool simple_done = false;
        for (; i < end; ++i) {
            char c = format[i];
            if (c == '#') {
                p.f.sharp = true;
            } else if (c == '0') {
                p.f.zero = !p.f.minus;
            } else if (c == '+') {
                p.f.plus = true;
            } else if (c == '-') {
                p.f.minus = true;
                p.f.zero = false;
            } else if (c == ' ') {
                p.f.space = true;
            } else {
                // Shortcut for a lowercase verb right after the flags: no index, width or
                // precision needs parsing. Without an argument left it falls through to the full
                // path, which reports the problem.
                if (c >= 'a' && c <= 'z' && arg_num < a.size()) {
                    if (c == 'v') {
                        // For %v, '#' and '+' select a different value syntax, so they move to
                        // their own flags and the number and string formatters do not apply them
                        // as ordinary flags.
                        p.f.sharp_v = p.f.sharp;
                        p.f.sharp = false;
                        p.f.plus_v = p.f.plus;
                        p.f.plus = false;
                    }
                    p.PrintArg(a[arg_num], static_cast<char32_t>(c));
                    ++arg_num;
                    ++i;
                    simple_done = true;
                }
                break;
            }
        }
        if (simple_done) continue;

        after_index = arg_number(i);
        if (i < end && format[i] == '*') {
            ++i;
            p.f.wid_present = IntFromArg(a, arg_num, p.wid);
            if (!p.f.wid_present) p.buf += "%!(BADWIDTH)";
            // A negative width from an argument means left-justify: "%*d" with -5 and 42 gives
            // "42" and three spaces.
            if (p.wid < 0) {
                p.wid = -p.wid;
                p.f.minus = true;
                p.f.zero = false;
            }
            after_index = false;
        } else {
            p.f.wid_present = ParseNum(format, i, p.wid);
            if (after_index && p.f.wid_present) good_arg_num = false;
        }

        if (i + 1 < end && format[i] == '.') {
            ++i;
            if (after_index) good_arg_num = false;
            after_index = arg_number(i);
            if (i < end && format[i] == '*') {
                ++i;
                p.f.prec_present = IntFromArg(a, arg_num, p.prec);
                if (p.prec < 0) {
                    p.prec = 0;
                    p.f.prec_present = false;
                }
                if (!p.f.prec_present) p.buf += "%!(BADPREC)";
                after_index = false;
            } else {
                p.f.prec_present = ParseNum(format, i, p.prec);
                // A point without digits means precision 0, so "%.f" prints 2.7 as "3".
                if (!p.f.prec_present) {
                    p.prec = 0;
                    p.f.prec_present = true;
                }
            }
        }

        // A '*' clears after_index, so a second index can still pick the verb's operand, as in
        // "%[2]*[1]d".
        if (!after_index) after_index = arg_number(i);

        if (i >= end) {
            p.buf += "%!(NOVERB)";
            break;
        }
        // The verb is decoded as a whole character so that an unknown non-ASCII one is echoed
        // intact in the error text.
        utf8::Decoded d = utf8::DecodeRune(format, i);
        char32_t verb = d.rune;
        i += d.size;

        // "%%" is tested before the argument checks because it consumes no argument.
        if (verb == '%') {
            p.buf += '%';
        } else if (!good_arg_num) {
            p.buf += "%!";
            utf8::AppendRune(p.buf, verb);
            p.buf += "(BADINDEX)";
        } else if (arg_num >= a.size()) {
            p.buf += "%!";
            utf8::AppendRune(p.buf, verb);
            p.buf += "(MISSING)";
        } else {
            if (verb == 'v') {
                p.f.sharp_v = p.f.sharp;
                p.f.sharp = false;
                p.f.plus_v = p.f.plus;
                p.f.plus = false;
            }
            p.PrintArg(a[arg_num], verb);
            ++arg_num;
        }
    }

    // Once an index has been used, arguments may be skipped on purpose, so leftovers are reported
    // only for formats read in order. The flags of the last directive are cleared first, or they
    // would alter this list.
    if (!reordered && arg_num < a.size()) {
        p.ClearFlags();
        p.buf += "%!(EXTRA ";
        for (std::size_t k = arg_num; k < a.size(); ++k) {
            if (k > arg_num) p.buf += ", ";
            if (a[k].IsNil()) {
                p.buf += "<nil>";
            } else {
                p.buf += a[k].TypeName();
                p.buf += '=';
                p.PrintArg(a[k], 'v');
            }
        }
        p.buf += ')';
    }
    return std::move(p.buf);
}

}  // namespace tarnholt::tmpl
