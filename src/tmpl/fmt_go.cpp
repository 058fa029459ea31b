#include "tmpl/fmt_go.h"

#include <cstdint>

#include "base/utf8.h"
#include "tmpl/fmt_printer.h"

namespace tarnholt::tmpl {
namespace {

using fmtgo::Printer;
using fmtgo::tooLarge;

// Go's parsenum: digits from s[i], refusing absurd widths.
bool parseNum(std::string_view s, std::size_t& i, int& num) {
    num = 0;
    bool isnum = false;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
        if (tooLarge(num)) {
            i = s.size();
            num = 0;
            return false;
        }
        num = num * 10 + (s[i] - '0');
        isnum = true;
    }
    return isnum;
}

bool intFromArg(std::span<const Value> a, std::size_t& argNum, int& num) {
    num = 0;
    bool isInt = false;
    if (argNum < a.size()) {
        const Value& v = a[argNum];
        if (v.IsInt()) {
            std::int64_t n = v.AsInt();
            if (!tooLarge(n)) {
                num = static_cast<int>(n);
                isInt = true;
            }
        }
        ++argNum;
    }
    return isInt;
}

}  // namespace

std::string Sprint(std::span<const Value> args, std::size_t maxBytes) {
    Printer p;
    p.limit = maxBytes;
    bool prevString = false;
    for (std::size_t i = 0; i < args.size() && !p.full(); ++i) {
        bool isString = args[i].IsString();
        if (i > 0 && !isString && !prevString) p.buf += ' ';
        p.printArg(args[i], 'v');
        prevString = isString;
    }
    return std::move(p.buf);
}

std::string Sprintln(std::span<const Value> args, std::size_t maxBytes) {
    Printer p;
    p.limit = maxBytes;
    for (std::size_t i = 0; i < args.size() && !p.full(); ++i) {
        if (i > 0) p.buf += ' ';
        p.printArg(args[i], 'v');
    }
    p.buf += '\n';
    return std::move(p.buf);
}

std::string Sprintf(std::string_view format, std::span<const Value> a, std::size_t maxBytes) {
    Printer p;
    p.limit = maxBytes;
    const std::size_t end = format.size();
    std::size_t argNum = 0;
    bool afterIndex = false;
    bool reordered = false;
    bool goodArgNum = true;

    // "[n]" at format[i]: selects argument n (one-based).
    auto argNumber = [&](std::size_t& i) {
        if (i >= end || format[i] != '[') return false;
        reordered = true;
        std::size_t close = format.find(']', i + 1);
        if (end - i < 3 || close == std::string_view::npos) {
            ++i;
            goodArgNum = false;
            return false;
        }
        std::size_t j = i + 1;
        int index = 0;
        bool ok = parseNum(format.substr(0, close), j, index) && j == close;
        i = close + 1;
        if (ok && index >= 1 && static_cast<std::size_t>(index) <= a.size()) {
            argNum = static_cast<std::size_t>(index - 1);
            return true;
        }
        goodArgNum = false;
        return ok;
    };

    for (std::size_t i = 0; i < end && !p.full();) {
        goodArgNum = true;
        std::size_t lasti = i;
        while (i < end && format[i] != '%') ++i;
        if (i > lasti) p.buf.append(format.substr(lasti, i - lasti));
        if (i >= end) break;
        ++i;
        p.clearFlags();
        bool simpleDone = false;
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
                if (c >= 'a' && c <= 'z' && argNum < a.size()) {
                    if (c == 'v') {
                        p.f.sharpV = p.f.sharp;
                        p.f.sharp = false;
                        p.f.plusV = p.f.plus;
                        p.f.plus = false;
                    }
                    p.printArg(a[argNum], static_cast<char32_t>(c));
                    ++argNum;
                    ++i;
                    simpleDone = true;
                }
                break;
            }
        }
        if (simpleDone) continue;

        afterIndex = argNumber(i);
        if (i < end && format[i] == '*') {
            ++i;
            p.f.widPresent = intFromArg(a, argNum, p.wid);
            if (!p.f.widPresent) p.buf += "%!(BADWIDTH)";
            if (p.wid < 0) {
                p.wid = -p.wid;
                p.f.minus = true;
                p.f.zero = false;
            }
            afterIndex = false;
        } else {
            p.f.widPresent = parseNum(format, i, p.wid);
            if (afterIndex && p.f.widPresent) goodArgNum = false;
        }

        if (i + 1 < end && format[i] == '.') {
            ++i;
            if (afterIndex) goodArgNum = false;
            afterIndex = argNumber(i);
            if (i < end && format[i] == '*') {
                ++i;
                p.f.precPresent = intFromArg(a, argNum, p.prec);
                if (p.prec < 0) {
                    p.prec = 0;
                    p.f.precPresent = false;
                }
                if (!p.f.precPresent) p.buf += "%!(BADPREC)";
                afterIndex = false;
            } else {
                p.f.precPresent = parseNum(format, i, p.prec);
                if (!p.f.precPresent) {
                    p.prec = 0;
                    p.f.precPresent = true;
                }
            }
        }

        if (!afterIndex) afterIndex = argNumber(i);

        if (i >= end) {
            p.buf += "%!(NOVERB)";
            break;
        }
        utf8::Decoded d = utf8::DecodeRune(format, i);
        char32_t verb = d.rune;
        i += d.size;

        if (verb == '%') {
            p.buf += '%';
        } else if (!goodArgNum) {
            p.buf += "%!";
            utf8::AppendRune(p.buf, verb);
            p.buf += "(BADINDEX)";
        } else if (argNum >= a.size()) {
            p.buf += "%!";
            utf8::AppendRune(p.buf, verb);
            p.buf += "(MISSING)";
        } else {
            if (verb == 'v') {
                p.f.sharpV = p.f.sharp;
                p.f.sharp = false;
                p.f.plusV = p.f.plus;
                p.f.plus = false;
            }
            p.printArg(a[argNum], verb);
            ++argNum;
        }
    }

    if (!reordered && argNum < a.size()) {
        p.clearFlags();
        p.buf += "%!(EXTRA ";
        for (std::size_t k = argNum; k < a.size(); ++k) {
            if (k > argNum) p.buf += ", ";
            if (a[k].IsNil()) {
                p.buf += "<nil>";
            } else {
                p.buf += a[k].TypeName();
                p.buf += '=';
                p.printArg(a[k], 'v');
            }
        }
        p.buf += ')';
    }
    return std::move(p.buf);
}

}  // namespace tarnholt::tmpl
