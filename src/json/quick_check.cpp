#include "json/quick_check.h"

#include "json/bytes.h"

namespace tarnholt::json::detail {
namespace {

constexpr std::size_t kMaxDepth = 10000;

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
bool isHex(char c) {
    return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

class QuickChecker {
public:
    QuickChecker(std::string_view text, std::vector<Container>& containers)
        : text_(text), containers_(containers) {}

    bool run() {
        skipSpace();
        for (;;) {
            char first = at();
            if (first == '{' || first == '[') {
                bool empty = false;
                if (!openContainer(empty)) return false;
                if (!empty) continue;  // its first value is next
            } else if (!scalar()) {
                return false;
            }
            // After a value: close what ends here, then the next value.
            for (;;) {
                skipSpace();
                if (open_.empty()) return pos_ == text_.size();
                char c = at();
                bool object = text_[open_.back().first] == '{';
                if (c == ',') {
                    ++containers_[open_.back().second].count;
                    ++pos_;
                    skipSpace();
                    if (object && !memberName()) return false;
                    break;
                }
                if (c != (object ? '}' : ']')) return false;
                ++pos_;
                close(false);
            }
        }
    }

private:
    // NUL stands for the end: it is invalid wherever the end is.
    char at() const { return pos_ < text_.size() ? text_[pos_] : '\0'; }
    void skipSpace() {
        while (pos_ < text_.size() && isSpace(text_[pos_])) ++pos_;
    }

    bool scalar() {
        switch (at()) {
            case '"': return string();
            case 't': return word("true");
            case 'f': return word("false");
            case 'n': return word("null");
            default: return number();
        }
    }

    // Reads up to the first value inside, or past the closing bracket when
    // there is none.
    bool openContainer(bool& empty) {
        if (open_.size() == kMaxDepth) return false;
        char closing = text_[pos_] == '{' ? '}' : ']';
        open_.emplace_back(pos_, containers_.size());
        containers_.push_back({0, 0, 0});
        ++pos_;
        skipSpace();
        empty = at() == closing;
        if (empty) {
            ++pos_;
            close(true);
            return true;
        }
        return closing == ']' || memberName();
    }

    void close(bool empty) {
        Container& done = containers_[open_.back().second];
        done.end = pos_;
        done.next = containers_.size();
        if (!empty) ++done.count;
        open_.pop_back();
    }

    // `"name" :` and the white space after it.
    bool memberName() {
        if (at() != '"' || !string()) return false;
        skipSpace();
        if (at() != ':') return false;
        ++pos_;
        skipSpace();
        return true;
    }

    bool string() {
        ++pos_;
        for (;;) {
            pos_ = stringRunEnd(text_, pos_);
            char c = at();
            if (c == '"') {
                ++pos_;
                return true;
            }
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
                        if (!isHex(text_[pos_ + k])) return false;
                    pos_ += 6;
                    break;
                default: return false;
            }
        }
    }

    bool word(std::string_view w) {
        if (text_.substr(pos_, w.size()) != w) return false;
        pos_ += w.size();
        return true;
    }

    bool digits() {
        if (!isDigit(at())) return false;
        while (isDigit(at())) ++pos_;
        return true;
    }

    bool number() {
        if (at() == '-') ++pos_;
        if (at() == '0')
            ++pos_;
        else if (!digits())
            return false;
        if (at() == '.') {
            ++pos_;
            if (!digits()) return false;
        }
        if (at() == 'e' || at() == 'E') {
            ++pos_;
            if (at() == '+' || at() == '-') ++pos_;
            if (!digits()) return false;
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

bool quickCheck(std::string_view text, std::vector<Container>& containers) {
    containers.clear();
    return QuickChecker(text, containers).run();
}

}  // namespace tarnholt::json::detail
