// Matching walks pattern and path once, keeping two resume points (the last
// "*" and the last "**/") rather than exploring every split, and tries brace
// alternatives by splicing each into the pattern in turn. This order of work is
// doublestar v4's, and it decides corner cases: what may be left of the pattern
// when the path runs out, when "**" counts as a whole element, and that a
// malformed alternative ends the search.
#include <cstddef>
#include <deque>
#include <string>

#include "base/utf8.h"
#include "glob/matcher.h"
#include "glob/pattern.h"
#include "glob/syntax.h"

namespace tarnholt::glob {
namespace {

// Brace groups multiply the work; beyond this the pattern is treated as not
// matching rather than stalling the caller.
constexpr std::size_t kStepBudget = 1'000'000;
// Each group being tried is a level of recursion.
constexpr int kMaxDepth = 256;

enum class Verdict {
    kMatch,
    kNoMatch,
    // The text being tried is malformed (only a spliced alternative can be):
    // unlike NoMatch it ends the search through later alternatives too.
    kBad,
    // Out of budget or depth; no match.
    kGaveUp,
};

// Spliced patterns, one per level of alternatives being tried. Per thread and
// reused, so matching path after path does not allocate again.
class SpliceStack {
public:
    std::string& Push() {
        if (top_ == buffers_.size()) buffers_.emplace_back();  // deque: older ones stay put
        return buffers_[top_++];
    }
    void Pop() { --top_; }

private:
    std::deque<std::string> buffers_;
    std::size_t top_ = 0;
};

thread_local SpliceStack splice_stack;

class Splice {
public:
    Splice() : text_(splice_stack.Push()) {}
    ~Splice() { splice_stack.Pop(); }
    Splice(const Splice&) = delete;
    Splice& operator=(const Splice&) = delete;

    // p[0, keep) + p[from, to) + p[after, end): the text before a group, one of
    // its alternatives, and the text after it.
    std::string_view Assign(std::string_view p, std::size_t keep, std::size_t from, std::size_t to,
                            std::size_t after) {
        text_.assign(p.substr(0, keep));
        text_.append(p.substr(from, to - from));
        text_.append(p.substr(after));
        return text_;
    }

private:
    std::string& text_;
};

struct ClassTest {
    enum Kind { kHit, kMiss, kBad } kind;
    // Hit: just past the class. Miss: where the scan stopped, which is where
    // the check of the pattern's remainder starts.
    std::size_t next;
};

// Tests `r` against the class opening at p[open]. A class's first character is
// compared before any range is seen, so "[z-a]" still takes "z".
ClassTest TestClass(std::string_view p, std::size_t open, char32_t r) {
    std::size_t i = open + 1;
    if (i >= p.size()) return {ClassTest::kBad, i};
    const bool negate = p[i] == '^' || p[i] == '!';
    if (negate) ++i;
    if (i >= p.size() || p[i] == ']') return {ClassTest::kBad, i};

    bool member = false;
    char32_t previous = utf8::kMaxRune;  // none: a "-" here is literal
    while (i < p.size() && p[i] != ']') {
        utf8::Decoded c = utf8::DecodeRune(p, i);
        i += c.size;
        if (previous < utf8::kMaxRune && c.rune == '-' && i < p.size() && p[i] != ']') {
            if (p[i] == '\\') ++i;
            const utf8::Decoded high = utf8::DecodeRune(p, i);
            i += high.size;
            if (previous <= r && r <= high.rune) {
                member = true;
                break;
            }
            previous = utf8::kMaxRune;
            continue;
        }
        if (c.rune == '\\') {
            c = utf8::DecodeRune(p, i);
            i += c.size;
        }
        if (c.rune == r) {
            member = true;
            break;
        }
        previous = c.rune;
    }
    if (member == negate) return {i >= p.size() ? ClassTest::kBad : ClassTest::kMiss, i};
    for (; i < p.size(); ++i) {
        if (p[i] == '\\') {
            ++i;
        } else if (p[i] == ']') {
            return {ClassTest::kHit, i + 1};
        }
    }
    return {ClassTest::kBad, i};
}

// Where to go on after a mismatch: the last "*" takes one more character,
// else the last "**/" skips one more element.
struct Resume {
    std::size_t star_pattern = kNotFound;
    std::size_t star_path = kNotFound;
    std::size_t any_pattern = kNotFound;
    std::size_t any_path = kNotFound;
};

class Matcher {
public:
    Matcher(std::string_view path, MatchMode mode) : path_(path), mode_(mode) {}

    bool Run(std::string_view pattern) {
        return Walk(pattern, 0, 0, Resume{}, true, 0) == Verdict::kMatch;
    }

private:
    bool Spend(std::size_t steps) {
        steps_ += steps;
        return steps_ <= kStepBudget;
    }

    // `element_start`: the pattern is at the start of an element (its start,
    // or just past a "/" it matched), which is where "**" may span elements.
    Verdict Walk(std::string_view p, std::size_t pi, std::size_t ni, Resume resume,
                 bool element_start, int depth) {
        while (ni < path_.size()) {
            if (!Spend(1)) return Verdict::kGaveUp;
            if (pi < p.size()) {
                switch (p[pi]) {
                    case '*':
                        ++pi;
                        if (pi < p.size() && p[pi] == '*') {
                            ++pi;
                            if (element_start) {
                                if (pi == p.size()) return Verdict::kMatch;
                                if (p[pi] == '/') {
                                    ++pi;
                                    resume = Resume{kNotFound, kNotFound, pi, ni};
                                    continue;
                                }
                            }
                        }
                        element_start = false;
                        resume.star_pattern = pi;
                        resume.star_path = ni;
                        continue;
                    case '?': {
                        element_start = false;
                        const utf8::Decoded r = utf8::DecodeRune(path_, ni);
                        if (r.rune == '/') break;
                        ++pi;
                        ni += r.size;
                        continue;
                    }
                    case '[': {
                        element_start = false;
                        const utf8::Decoded r = utf8::DecodeRune(path_, ni);
                        const ClassTest t = TestClass(p, pi, r.rune);
                        if (t.kind == ClassTest::kBad) return Verdict::kBad;
                        // Unlike v4's code but as its documentation says, and as its
                        // Glob behaves: a class never matches the separator.
                        if (t.kind == ClassTest::kHit && r.rune != '/') {
                            pi = t.next;
                            ni += r.size;
                            continue;
                        }
                        if (t.kind == ClassTest::kMiss) pi = t.next;
                        break;
                    }
                    case '{': return Alternatives(p, pi, ni, resume, element_start, depth);
                    case '\\':
                        if (++pi == p.size()) return Verdict::kBad;
                        [[fallthrough]];
                    default: {
                        const utf8::Decoded want = utf8::DecodeRune(p, pi);
                        const utf8::Decoded got = utf8::DecodeRune(path_, ni);
                        if (want.rune != got.rune) {
                            if (pi > 0 && p[pi - 1] == '\\') --pi;
                            break;
                        }
                        pi += want.size;
                        ni += got.size;
                        element_start = want.rune == '/';
                        continue;
                    }
                }
            }

            // A mismatch, or the pattern ended before the path.
            if (resume.star_pattern != kNotFound) {
                const utf8::Decoded r = utf8::DecodeRune(path_, resume.star_path);
                if (r.rune != '/') {
                    resume.star_path += r.size;
                    pi = resume.star_pattern;
                    ni = resume.star_path;
                    element_start = false;
                    continue;
                }
            }
            if (resume.any_pattern != kNotFound) {
                const std::size_t slash = path_.find('/', resume.any_path);
                if (slash != std::string_view::npos) {
                    resume.any_path = slash + 1;
                    pi = resume.any_pattern;
                    ni = resume.any_path;
                    element_start = true;
                    continue;
                }
            }
            if (mode_ == MatchMode::kPath && pi < p.size() && !ValidatePattern(p.substr(pi)))
                return Verdict::kBad;
            return Verdict::kNoMatch;
        }
        const std::string_view rest = p.substr(pi);
        return mode_ == MatchMode::kPath ? MatchesEmpty(rest, depth)
                                         : ExpandsToStars(rest, 0, depth);
    }

    Verdict Alternatives(std::string_view p, std::size_t open, std::size_t ni, const Resume& resume,
                         bool element_start, int depth) {
        const std::size_t close = GroupEnd(p, open);
        if (close == kNotFound) return Verdict::kBad;
        if (depth >= kMaxDepth) return Verdict::kGaveUp;
        Splice splice;
        for (std::size_t from = open + 1;;) {
            const std::size_t to = AlternativeEnd(p, from, close);
            const std::string_view tried = splice.Assign(p, open, from, to, close + 1);
            if (!Spend(1 + tried.size() / 16)) return Verdict::kGaveUp;
            // The alternative starts where the group did, element start included.
            const Verdict v = Walk(tried, open, ni, resume, element_start, depth + 1);
            if (v != Verdict::kNoMatch || to == close) return v;
            from = to + 1;
        }
    }

    // Path mode, the path used up: v4 accepts only these remainders, trying a
    // leading group's alternatives but no group further in ("a*{b,}" does not
    // match "a").
    Verdict MatchesEmpty(std::string_view rest, int depth) {
        if (rest.empty() || rest == "*" || rest == "**" || rest == "/**" || rest == "**/" ||
            rest == "/**/")
            return Verdict::kMatch;
        if (rest[0] == '{') {
            const std::size_t close = GroupEnd(rest, 0);
            if (close == kNotFound) return Verdict::kBad;
            if (depth >= kMaxDepth) return Verdict::kGaveUp;
            Splice splice;
            for (std::size_t from = 1;;) {
                const std::size_t to = AlternativeEnd(rest, from, close);
                const std::string_view tried = splice.Assign(rest, 0, from, to, close + 1);
                if (!Spend(1 + tried.size() / 16)) return Verdict::kGaveUp;
                const Verdict v = MatchesEmpty(tried, depth + 1);
                if (v != Verdict::kNoMatch || to == close) return v;
                from = to + 1;
            }
        }
        return ValidatePattern(rest) ? Verdict::kNoMatch : Verdict::kBad;
    }

    // File mode, the path used up. v4's Glob expands every group before it
    // matches a name, so here any alternatives may combine into "", "*" or "**".
    Verdict ExpandsToStars(std::string_view rest, int stars, int depth) {
        for (std::size_t i = 0; i < rest.size(); ++i) {
            if (rest[i] == '*') {
                if (++stars > 2) return Verdict::kNoMatch;
                continue;
            }
            if (rest[i] != '{') return Verdict::kNoMatch;
            const std::size_t close = GroupEnd(rest, i);
            if (close == kNotFound) return Verdict::kBad;
            if (depth >= kMaxDepth) return Verdict::kGaveUp;
            Splice splice;
            for (std::size_t from = i + 1;;) {
                const std::size_t to = AlternativeEnd(rest, from, close);
                const std::string_view tried = splice.Assign(rest, 0, from, to, close + 1);
                if (!Spend(1 + tried.size() / 16)) return Verdict::kGaveUp;
                const Verdict v = ExpandsToStars(tried, stars, depth + 1);
                if (v != Verdict::kNoMatch || to == close) return v;
                from = to + 1;
            }
        }
        return Verdict::kMatch;
    }

    std::string_view path_;
    MatchMode mode_;
    std::size_t steps_ = 0;
};

}  // namespace

bool MatchValidated(std::string_view pattern, std::string_view path, MatchMode mode) {
    try {
        return Matcher(path, mode).Run(pattern);
    } catch (...) {
        return false;  // only allocation can throw here
    }
}

bool Match(std::string_view pattern, std::string_view path) {
    // Checked up front: v4 checks lazily and can let "a}" match "a}".
    return ValidatePattern(pattern) && MatchValidated(pattern, path, MatchMode::kPath);
}

}  // namespace tarnholt::glob
