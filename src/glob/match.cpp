#include <cstddef>
#include <cstdint>

#include "glob/glob.h"

namespace tarnholt::glob {
namespace {

constexpr std::size_t npos = std::string_view::npos;
constexpr int kEnd = -1;

// Braces multiply the work per alternative; beyond this many steps the
// pattern is treated as not matching rather than stalling the caller.
constexpr std::size_t kStepBudget = 1'000'000;

// Length of the UTF-8 sequence starting at s[i]; a stray byte counts as one.
std::size_t runeLength(std::string_view s, std::size_t i) {
    auto b = static_cast<unsigned char>(s[i]);
    std::size_t n = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 1;
    if (i + n > s.size()) return 1;
    for (std::size_t k = 1; k < n; ++k)
        if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 1;
    return n;
}

std::uint32_t decodeRune(std::string_view s, std::size_t i, std::size_t n) {
    auto b = static_cast<unsigned char>(s[i]);
    if (n == 1) return b;
    std::uint32_t cp = b & (0x7F >> n);
    for (std::size_t k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    return cp;
}

// Index just past the "]" closing the class opened at p[open], or npos.
std::size_t classEnd(std::string_view p, std::size_t open) {
    std::size_t i = open + 1;
    if (i < p.size() && (p[i] == '^' || p[i] == '!')) ++i;
    while (i < p.size()) {
        if (p[i] == '\\') {
            if (i + 1 >= p.size()) return npos;
            i += 2;
        } else if (p[i] == ']') {
            return i + 1;
        } else {
            ++i;
        }
    }
    return npos;
}

// Index of the "}" closing the group opened at p[open], or npos.
std::size_t braceEnd(std::string_view p, std::size_t open) {
    int depth = 0;
    for (std::size_t i = open; i < p.size();) {
        char c = p[i];
        if (c == '\\') {
            if (i + 1 >= p.size()) return npos;
            i += 2;
            continue;
        }
        if (c == '[') {
            std::size_t e = classEnd(p, i);
            if (e == npos) return npos;
            i = e;
            continue;
        }
        if (c == '{') ++depth;
        if (c == '}' && --depth == 0) return i;
        ++i;
    }
    return npos;
}

// One character (rune) of `cls`, the text between "[" and "]", at i.
std::uint32_t classRune(std::string_view cls, std::size_t& i) {
    if (cls[i] == '\\') ++i;
    std::size_t n = runeLength(cls, i);
    std::uint32_t r = decodeRune(cls, i, n);
    i += n;
    return r;
}

bool classMatches(std::string_view cls, std::uint32_t r) {
    bool negate = !cls.empty() && (cls[0] == '^' || cls[0] == '!');
    std::size_t i = negate ? 1 : 0;
    bool found = false;
    while (i < cls.size()) {
        std::uint32_t lo = classRune(cls, i);
        std::uint32_t hi = lo;
        if (i + 1 < cls.size() && cls[i] == '-') {
            ++i;
            hi = classRune(cls, i);
        }
        if (lo <= r && r <= hi) found = true;
    }
    return found != negate;
}

enum class Outcome {
    Match,
    NoMatch,
    // No later start of the failing "*" can help: an enclosing "*" stops
    // trying (its extensions only move that start within the same element).
    AbortElement,
    // As above for "**", whose tries already reached the end of the path.
    AbortAll,
};

// The rest of the pattern after the innermost brace group being tried.
struct Continuation {
    std::string_view pattern;
    const Continuation* next;
};

class Matcher {
public:
    explicit Matcher(std::string_view path) : path_(path) {}

    bool run(std::string_view pattern) { return match(pattern, nullptr, 0) == Outcome::Match; }

private:
    static void skipEmpty(std::string_view& p, const Continuation*& cont) {
        while (p.empty() && cont) {
            p = cont->pattern;
            cont = cont->next;
        }
    }

    static int peek(std::string_view p, const Continuation* cont) {
        skipEmpty(p, cont);
        return p.empty() ? kEnd : static_cast<unsigned char>(p[0]);
    }

    bool atElementStart(std::size_t pos) const { return pos == 0 || path_[pos - 1] == '/'; }

    // "dir/**" also matches "dir" itself: the "/" has nothing left to meet.
    static bool onlyDoubleStarLeft(std::string_view p, const Continuation* cont) {
        std::size_t stars = 0;
        while (stars < p.size() && p[stars] == '*') ++stars;
        return stars >= 2 && peek(p.substr(stars), cont) == kEnd;
    }

    Outcome match(std::string_view p, const Continuation* cont, std::size_t pos) {
        if (++steps_ > kStepBudget) return Outcome::AbortAll;
        for (;;) {
            skipEmpty(p, cont);
            if (p.empty()) return pos == path_.size() ? Outcome::Match : Outcome::NoMatch;
            char c = p[0];
            switch (c) {
                case '*': {
                    std::size_t stars = 1;
                    while (stars < p.size() && p[stars] == '*') ++stars;
                    std::string_view rest = p.substr(stars);
                    int after = peek(rest, cont);
                    if (stars >= 2 && atElementStart(pos) && (after == '/' || after == kEnd))
                        return anyElements(rest, cont, pos, after == kEnd);
                    return withinElement(rest, cont, pos);
                }
                case '?': {
                    if (pos == path_.size() || path_[pos] == '/') return Outcome::NoMatch;
                    pos += runeLength(path_, pos);
                    p.remove_prefix(1);
                    break;
                }
                case '[': {
                    std::size_t end = classEnd(p, 0);
                    if (pos == path_.size() || path_[pos] == '/') return Outcome::NoMatch;
                    std::size_t n = runeLength(path_, pos);
                    if (!classMatches(p.substr(1, end - 2), decodeRune(path_, pos, n)))
                        return Outcome::NoMatch;
                    pos += n;
                    p.remove_prefix(end);
                    break;
                }
                case '{':
                    return alternatives(p, cont, pos);
                default: {
                    std::size_t width = 1;
                    if (c == '\\') {
                        c = p[1];
                        width = 2;
                    }
                    if (pos == path_.size())
                        return c == '/' && width == 1 && onlyDoubleStarLeft(p.substr(1), cont)
                                   ? Outcome::Match
                                   : Outcome::NoMatch;
                    if (path_[pos] != c) return Outcome::NoMatch;
                    ++pos;
                    p.remove_prefix(width);
                }
            }
        }
    }

    // "**" as a whole element: zero or more whole elements.
    Outcome anyElements(std::string_view rest, const Continuation* cont, std::size_t pos, bool last) {
        if (last) return Outcome::Match;
        skipEmpty(rest, cont);
        rest.remove_prefix(1);  // the "/" closing the "**" element
        for (std::size_t start = pos;;) {
            Outcome r = match(rest, cont, start);
            if (r == Outcome::Match || r == Outcome::AbortAll) return r;
            std::size_t slash = path_.find('/', start);
            if (slash == npos) return Outcome::AbortAll;
            start = slash + 1;
        }
    }

    Outcome withinElement(std::string_view rest, const Continuation* cont, std::size_t pos) {
        for (std::size_t i = pos;;) {
            Outcome r = match(rest, cont, i);
            if (r != Outcome::NoMatch) return r;
            if (i == path_.size() || path_[i] == '/') return Outcome::AbortElement;
            i += runeLength(path_, i);
        }
    }

    Outcome alternatives(std::string_view p, const Continuation* cont, std::size_t pos) {
        std::size_t end = braceEnd(p, 0);
        Continuation after{p.substr(end + 1), cont};
        std::string_view body = p.substr(1, end - 1);
        int depth = 0;
        std::size_t altStart = 0;
        for (std::size_t i = 0; i <= body.size();) {
            if (i == body.size() || (depth == 0 && body[i] == ',')) {
                // An abort only speaks for the alternative that raised it.
                Outcome r = match(body.substr(altStart, i - altStart), &after, pos);
                if (r == Outcome::Match) return r;
                if (steps_ > kStepBudget) return Outcome::AbortAll;
                altStart = i + 1;
                ++i;
                continue;
            }
            char c = body[i];
            if (c == '\\') {
                i += 2;
            } else if (c == '[') {
                i = classEnd(body, i);
            } else {
                if (c == '{') ++depth;
                if (c == '}') --depth;
                ++i;
            }
        }
        return Outcome::NoMatch;
    }

    std::string_view path_;
    std::size_t steps_ = 0;
};

}  // namespace

bool ValidatePattern(std::string_view pattern) {
    int depth = 0;
    for (std::size_t i = 0; i < pattern.size();) {
        char c = pattern[i];
        if (c == '\\') {
            if (i + 1 >= pattern.size()) return false;
            i += 2;
        } else if (c == '[') {
            i = classEnd(pattern, i);
            if (i == npos) return false;
        } else {
            if (c == '{') ++depth;
            if (c == '}' && depth > 0) --depth;
            ++i;
        }
    }
    return depth == 0;
}

bool Match(std::string_view pattern, std::string_view path) {
    if (!ValidatePattern(pattern)) return false;
    return Matcher(path).run(pattern);
}

std::pair<std::string, std::string> SplitPattern(std::string_view pattern) {
    std::size_t cut = npos;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        char c = pattern[i];
        if (c == '\\') {
            ++i;
        } else if (c == '/') {
            cut = i;
        } else if (c == '*' || c == '?' || c == '[' || c == '{') {
            break;
        }
    }
    if (cut == npos) return {".", std::string(pattern)};
    if (cut == 0) return {"/", std::string(pattern.substr(1))};
    return {std::string(pattern.substr(0, cut)), std::string(pattern.substr(cut + 1))};
}

}  // namespace tarnholt::glob
