/*
 * Checks a JSON text in one forward pass without recursion: a position moves over the text, and a
 * stack of open brackets decides which name, comma or closing bracket may come next. Each opening
 * bracket adds an entry to the caller's vector; commas raise its count and the closing bracket
 * completes it. The first byte that does not fit ends the pass, leaving the entries made so far in
 * the vector.
 */
#include "json/quick_check.h"

#include "json/bytes.h"

namespace tarnholt::json::detail {
namespace {

constexpr std::size_t kMaxDepth = 10000;

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}
bool IsHex(char c) {
    return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

class QuickChecker {
public:
    QuickChecker(std::string_view text, std::vector<Container>& containers)
        : text_(text), containers_(containers) {}

    // The outer loop reads one value per turn, the inner loop what follows it. A member's name and
    // colon are already consumed when its value is due, so objects and arrays share the value
    // code. In `[1,]` the comma leads back to the outer loop, where `]` fails as a value.
    bool Run() {
        SkipSpace();
        for (;;) {
            char first = At();
            if (first == '{' || first == '[') {
                bool empty = false;
                if (!OpenContainer(empty)) return false;
                if (!empty) continue;  // its first value is next
            } else if (!Scalar()) {
                return false;
            }
            // After a value: close what ends here, then the next value.
            for (;;) {
                SkipSpace();
                if (open_.empty()) return pos_ == text_.size();
                char c = At();
                bool object = text_[open_.back().first] == '{';
                if (c == ',') {
                    ++containers_[open_.back().second].count;
                    ++pos_;
                    SkipSpace();
                    if (object && !MemberName()) return false;
                    break;
                }
                if (c != (object ? '}' : ']')) return false;
                ++pos_;
                Close(false);
            }
        }
    }

private:
    // NUL stands for the end: it is invalid wherever the end is.
    char At() const { return pos_ < text_.size() ? text_[pos_] : '\0'; }
    void SkipSpace() {
        while (pos_ < text_.size() && IsSpace(text_[pos_])) ++pos_;
    }

    bool Scalar() {
        switch (At()) {
            case '"': return String();
            case 't': return Word("true");
            case 'f': return Word("false");
            case 'n': return Word("null");
            default: return Number();
        }
    }

    // Reads up to the first value inside, or past the closing bracket when
    // there is none.
    bool OpenContainer(bool& empty) {
        if (open_.size() == kMaxDepth) return false;
        char closing = text_[pos_] == '{' ? '}' : ']';
        // The size is taken before the entry is added, so it is the new entry's own index. An
        // index stays good when the vector grows; a pointer would not.
        open_.emplace_back(pos_, containers_.size());
        containers_.push_back({0, 0, 0});
        ++pos_;
        SkipSpace();
        empty = At() == closing;
        if (empty) {
            ++pos_;
            Close(true);
            return true;
        }
        return closing == ']' || MemberName();
    }

    // Expects `pos_` to be past the closing bracket already. `next` is the index after all entries
    // nested in this one. In `[1,[2],3]` the inner array gets end 6, next 2, count 1; the outer
    // gets end 9, next 2, count 3, its two commas plus one for the last element.
    void Close(bool empty) {
        Container& done = containers_[open_.back().second];
        done.end = pos_;
        done.next = containers_.size();
        if (!empty) ++done.count;
        open_.pop_back();
    }

    // `"name" :` and the white space after it.
    bool MemberName() {
        if (At() != '"' || !String()) return false;
        SkipSpace();
        if (At() != ':') return false;
        ++pos_;
        SkipSpace();
        return true;
    }

    bool String() {
        ++pos_;
        for (;;) {
            pos_ = StringRunEnd(text_, pos_);
            char c = At();
            if (c == '"') {
                ++pos_;
                return true;
            }
            // A run that stops at anything but a quote or a backslash fails, as does a backslash
            // with no byte after it to read.
            if (c != '\\' || pos_ + 1 >= text_.size()) return false;
            switch (text_[pos_ + 1]) {
                case '"':
                case '\\':
                case '/':
                case 'b':
                case 'f':
                case 'n':
                case 'r':
                case 't': pos_ += 2; break;
                case 'u':
                    if (pos_ + 6 > text_.size()) return false;
                    for (std::size_t k = 2; k < 6; ++k)
                        if (!IsHex(text_[pos_ + k])) return false;
                    pos_ += 6;
                    break;
                default: return false;
            }
        }
    }

    bool Word(std::string_view w) {
        if (text_.substr(pos_, w.size()) != w) return false;
        pos_ += w.size();
        return true;
    }

    bool Digits() {
        if (!IsDigit(At())) return false;
        while (IsDigit(At())) ++pos_;
        return true;
    }

    // A leading zero ends the integer part, so `01` stops after the `0` and Run then rejects the
    // `1`.
    bool Number() {
        if (At() == '-') ++pos_;
        if (At() == '0')
            ++pos_;
        else if (!Digits())
            return false;
        if (At() == '.') {
            ++pos_;
            if (!Digits()) return false;
        }
        if (At() == 'e' || At() == 'E') {
            ++pos_;
            if (At() == '+' || At() == '-') ++pos_;
            if (!Digits()) return false;
        }
        return true;
    }

    std::string_view text_;
    std::size_t pos_ = 0;
    std::vector<Container>& containers_;
    std::vector<std::pair<std::size_t, std::size_t>>
        open_;  // opening bracket's offset, its containers_ entry
};

}  // namespace

bool QuickCheck(std::string_view text, std::vector<Container>& containers) {
    containers.clear();
    return QuickChecker(text, containers).Run();
}

}  // namespace tarnholt::json::detail
