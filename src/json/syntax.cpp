#include "json/syntax.h"

#include <cstdint>
#include <string>
#include <vector>

#include "json/quick_check.h"

namespace tarnholt::json {
namespace {

constexpr std::size_t kMaxDepth = 10000;

bool isSpace(unsigned char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}
bool isDigit(unsigned char c) {
    return c >= '0' && c <= '9';
}
bool isHex(unsigned char c) {
    return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The byte as Go's quoteChar shows it: the byte taken as a code point,
// quoted the way strconv.Quote does.
std::string quoteChar(unsigned char c) {
    static constexpr char kHex[] = "0123456789abcdef";
    switch (c) {
        case '\'': return R"('\'')";
        case '"': return R"('"')";
        case '\\': return R"('\\')";
        case '\a': return R"('\a')";
        case '\b': return R"('\b')";
        case '\f': return R"('\f')";
        case '\n': return R"('\n')";
        case '\r': return R"('\r')";
        case '\t': return R"('\t')";
        case '\v': return R"('\v')";
        default: break;
    }
    if (c < 0x20 || c == 0x7f) return std::string("'\\x") + kHex[c >> 4] + kHex[c & 0xf] + "'";
    if (c < 0x80) return std::string("'") + static_cast<char>(c) + "'";
    // U+0080..U+00A0 and the soft hyphen are not printable for strconv.
    if (c <= 0xa0 || c == 0xad) return std::string("'\\u00") + kHex[c >> 4] + kHex[c & 0xf] + "'";
    return std::string("'") + static_cast<char>(0xc0 | (c >> 6)) +
           static_cast<char>(0x80 | (c & 0x3f)) + "'";
}

// A transcription of Go's scanner step functions; each state handles one
// byte, and "return stateX(s, c)" in Go becomes a re-dispatch here. It also
// notes containers as quickCheck does, which the tests compare.
class Scanner {
public:
    explicit Scanner(std::vector<Container>& containers) : containers_(containers) {}
    bool scan(std::string_view text);
    bool eof();
    std::size_t bytes = 0;
    std::string message;

private:
    enum class State : std::uint8_t {
        BeginValueOrEmpty,
        BeginValue,
        BeginStringOrEmpty,
        BeginString,
        EndValue,
        EndTop,
        InString,
        InStringEsc,
        EscU,
        EscU1,
        EscU12,
        EscU123,
        Neg,
        One,
        Zero,
        Dot,
        Dot0,
        E,
        ESign,
        E0,
        T,
        Tr,
        Tru,
        F,
        Fa,
        Fal,
        Fals,
        N,
        Nu,
        Nul,
        Error,
    };
    enum class Parse : std::uint8_t { ObjectKey, ObjectValue, ArrayValue };

    bool fail(unsigned char c, std::string_view context) {
        message = "invalid character " + quoteChar(c) + " " + std::string(context);
        state_ = State::Error;
        return false;
    }
    bool step(unsigned char c);
    bool push(unsigned char c, Parse p, State next) {
        stack_.push_back(p);
        if (stack_.size() > kMaxDepth) return fail(c, "exceeded max depth");
        open_.push_back(containers_.size());
        containers_.push_back({0, 0, 0});
        state_ = next;
        return true;
    }
    void separator() { ++containers_[open_.back()].count; }
    void pop() {
        Container& done = containers_[open_.back()];
        done.end = bytes;
        done.next = containers_.size();
        if (!closingEmpty_) ++done.count;
        closingEmpty_ = false;
        open_.pop_back();
        stack_.pop_back();
        if (stack_.empty()) {
            state_ = State::EndTop;
            endTop_ = true;
        } else {
            state_ = State::EndValue;
        }
    }
    bool literal(unsigned char c, char want, State next, std::string_view context) {
        if (c != want) return fail(c, context);
        state_ = next;
        return true;
    }

    State state_ = State::BeginValue;
    std::vector<Parse> stack_;
    std::vector<std::size_t> open_;  // containers_ index of each open container
    std::vector<Container>& containers_;
    bool closingEmpty_ = false;  // the bracket being read closes an empty container
    bool endTop_ = false;
};

bool Scanner::scan(std::string_view text) {
    for (unsigned char c : text) {
        ++bytes;
        if (!step(c)) return false;
    }
    return true;
}

bool Scanner::step(unsigned char c) {
    for (;;) {
        switch (state_) {
            case State::BeginValueOrEmpty:
                if (isSpace(c)) return true;
                closingEmpty_ = c == ']';
                state_ = closingEmpty_ ? State::EndValue : State::BeginValue;
                continue;
            case State::BeginValue:
                if (isSpace(c)) return true;
                switch (c) {
                    case '{': return push(c, Parse::ObjectKey, State::BeginStringOrEmpty);
                    case '[': return push(c, Parse::ArrayValue, State::BeginValueOrEmpty);
                    case '"': state_ = State::InString; return true;
                    case '-': state_ = State::Neg; return true;
                    case '0': state_ = State::Zero; return true;
                    case 't': state_ = State::T; return true;
                    case 'f': state_ = State::F; return true;
                    case 'n': state_ = State::N; return true;
                    default: break;
                }
                if (c >= '1' && c <= '9') {
                    state_ = State::One;
                    return true;
                }
                return fail(c, "looking for beginning of value");
            case State::BeginStringOrEmpty:
                if (isSpace(c)) return true;
                if (c == '}') {
                    closingEmpty_ = true;
                    stack_.back() = Parse::ObjectValue;
                    state_ = State::EndValue;
                    continue;
                }
                state_ = State::BeginString;
                continue;
            case State::BeginString:
                if (isSpace(c)) return true;
                if (c == '"') {
                    state_ = State::InString;
                    return true;
                }
                return fail(c, "looking for beginning of object key string");
            case State::EndValue: {
                if (stack_.empty()) {
                    state_ = State::EndTop;
                    endTop_ = true;
                    continue;
                }
                if (isSpace(c)) return true;
                Parse& top = stack_.back();
                switch (top) {
                    case Parse::ObjectKey:
                        if (c != ':') return fail(c, "after object key");
                        top = Parse::ObjectValue;
                        state_ = State::BeginValue;
                        return true;
                    case Parse::ObjectValue:
                        if (c == ',') {
                            separator();
                            top = Parse::ObjectKey;
                            state_ = State::BeginString;
                            return true;
                        }
                        if (c == '}') {
                            pop();
                            return true;
                        }
                        return fail(c, "after object key:value pair");
                    case Parse::ArrayValue:
                        if (c == ',') {
                            separator();
                            state_ = State::BeginValue;
                            return true;
                        }
                        if (c == ']') {
                            pop();
                            return true;
                        }
                        return fail(c, "after array element");
                }
                return false;
            }
            case State::EndTop:
                if (!isSpace(c)) return fail(c, "after top-level value");
                return true;
            case State::InString:
                if (c == '"')
                    state_ = State::EndValue;
                else if (c == '\\')
                    state_ = State::InStringEsc;
                else if (c < 0x20)
                    return fail(c, "in string literal");
                return true;
            case State::InStringEsc:
                switch (c) {
                    case 'b':
                    case 'f':
                    case 'n':
                    case 'r':
                    case 't':
                    case '\\':
                    case '/':
                    case '"': state_ = State::InString; return true;
                    case 'u': state_ = State::EscU; return true;
                    default: return fail(c, "in string escape code");
                }
            case State::EscU:
            case State::EscU1:
            case State::EscU12:
            case State::EscU123:
                if (!isHex(c)) return fail(c, "in \\u hexadecimal character escape");
                state_ = state_ == State::EscU123
                             ? State::InString
                             : static_cast<State>(static_cast<int>(state_) + 1);
                return true;
            case State::Neg:
                if (c == '0')
                    state_ = State::Zero;
                else if (c >= '1' && c <= '9')
                    state_ = State::One;
                else
                    return fail(c, "in numeric literal");
                return true;
            case State::One:
                if (isDigit(c)) return true;
                state_ = State::Zero;
                continue;
            case State::Zero:
                if (c == '.')
                    state_ = State::Dot;
                else if (c == 'e' || c == 'E')
                    state_ = State::E;
                else {
                    state_ = State::EndValue;
                    continue;
                }
                return true;
            case State::Dot:
                if (!isDigit(c)) return fail(c, "after decimal point in numeric literal");
                state_ = State::Dot0;
                return true;
            case State::Dot0:
                if (isDigit(c)) return true;
                if (c == 'e' || c == 'E') {
                    state_ = State::E;
                    return true;
                }
                state_ = State::EndValue;
                continue;
            case State::E:
                if (c == '+' || c == '-') {
                    state_ = State::ESign;
                    return true;
                }
                state_ = State::ESign;
                continue;
            case State::ESign:
                if (!isDigit(c)) return fail(c, "in exponent of numeric literal");
                state_ = State::E0;
                return true;
            case State::E0:
                if (isDigit(c)) return true;
                state_ = State::EndValue;
                continue;
            case State::T: return literal(c, 'r', State::Tr, "in literal true (expecting 'r')");
            case State::Tr: return literal(c, 'u', State::Tru, "in literal true (expecting 'u')");
            case State::Tru:
                return literal(c, 'e', State::EndValue, "in literal true (expecting 'e')");
            case State::F: return literal(c, 'a', State::Fa, "in literal false (expecting 'a')");
            case State::Fa: return literal(c, 'l', State::Fal, "in literal false (expecting 'l')");
            case State::Fal:
                return literal(c, 's', State::Fals, "in literal false (expecting 's')");
            case State::Fals:
                return literal(c, 'e', State::EndValue, "in literal false (expecting 'e')");
            case State::N: return literal(c, 'u', State::Nu, "in literal null (expecting 'u')");
            case State::Nu: return literal(c, 'l', State::Nul, "in literal null (expecting 'l')");
            case State::Nul:
                return literal(c, 'l', State::EndValue, "in literal null (expecting 'l')");
            case State::Error: return false;
        }
        return false;
    }
}

bool Scanner::eof() {
    if (state_ == State::Error) return false;
    if (endTop_) return true;
    // A trailing space completes a number ("12" ends only when something follows).
    if (!step(' ')) return false;
    if (endTop_) return true;
    message = "unexpected end of JSON input";
    return false;
}

}  // namespace

namespace detail {

Status scanSyntax(std::string_view text, std::vector<Container>& containers) {
    containers.clear();
    Scanner scanner(containers);
    if (scanner.scan(text) && scanner.eof()) return {};
    return Fail(Error::WithDetail(scanner.message, SyntaxError(scanner.bytes), ErrorKind::Invalid));
}

}  // namespace detail

Status checkSyntax(std::string_view text, std::vector<Container>& containers) {
    if (detail::quickCheck(text, containers)) return {};
    return detail::scanSyntax(text, containers);
}

Status checkSyntax(std::string_view text) {
    std::vector<Container> containers;
    return checkSyntax(text, containers);
}

}  // namespace tarnholt::json
