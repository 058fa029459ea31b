/*
 * Checks syntax in two tiers: CheckSyntax tries QuickCheck, and only a text that it rejects goes
 * through the slower Scanner, which finds the message and byte offset for the error. Scanner is a
 * state machine fed one byte at a time, with a stack telling what each open container is waiting
 * for. Scan feeds the text and Eof then decides whether the value was complete, so Eof must follow
 * a successful Scan. Both tiers fill the container list alike, so callers need not know which one
 * accepted the text.
 */
#include "json/syntax.h"

#include <cstdint>
#include <string>
#include <vector>

#include "json/quick_check.h"

namespace tarnholt::json {
namespace {

// QuickCheck has a limit of its own; the two must agree, or a text it rejects for depth could
// still pass here.
constexpr std::size_t kMaxDepth = 10000;

bool IsSpace(unsigned char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}
bool IsDigit(unsigned char c) {
    return c >= '0' && c <= '9';
}
bool IsHex(unsigned char c) {
    return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The byte as Go's quoteChar shows it: the byte taken as a code point,
// quoted the way strconv.Quote does.
std::string QuoteChar(unsigned char c) {
    static constexpr char kHex[] = "0123456789abcdef";
    switch (c) {
        // Within single quotes it is the single quote that needs the backslash and the double
        // quote that does not, the reverse of strconv.Quote.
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
    // The code point as two bytes of UTF-8: 0xe9 becomes 0xc3 0xa9. A multi-byte character in the
    // text is therefore named by its first byte alone, so a stray 0xc3 0xa9 is reported as U+00C3.
    return std::string("'") + static_cast<char>(0xc0 | (c >> 6)) +
           static_cast<char>(0x80 | (c & 0x3f)) + "'";
}

// A transcription of Go's scanner step functions; each state handles one
// byte, and "return stateX(s, c)" in Go becomes a re-dispatch here. It also
// notes containers as QuickCheck does, which the tests compare.
class Scanner {
public:
    explicit Scanner(std::vector<Container>& containers) : containers_(containers) {}
    bool Scan(std::string_view text);
    bool Eof();
    // Counts the bytes given to Step by Scan, the current one included, so it is also the offset
    // just past that byte. The space that Eof adds is not counted.
    std::size_t bytes = 0;
    std::string message;

private:
    enum class State : std::uint8_t {
        kBeginValueOrEmpty,
        kBeginValue,
        kBeginStringOrEmpty,
        kBeginString,
        kEndValue,
        kEndTop,
        kInString,
        kInStringEsc,
        // The four escape states must stay adjacent and in this order, because Step reaches the
        // next one by adding one.
        kEscU,
        kEscU1,
        kEscU12,
        kEscU123,
        kNeg,
        kOne,
        kZero,
        kDot,
        kDot0,
        kE,
        kESign,
        kE0,
        kT,
        kTr,
        kTru,
        kF,
        kFa,
        kFal,
        kFals,
        kN,
        kNu,
        kNul,
        kError,
    };
    // What a finished value means to its container: after kObjectKey a colon must follow, after
    // the other two a comma or the closing bracket. An object switches between its two settings at
    // each colon and comma.
    enum class Parse : std::uint8_t { kObjectKey, kObjectValue, kArrayValue };

    bool Fail(unsigned char c, std::string_view context) {
        message = "invalid character " + QuoteChar(c) + " " + std::string(context);
        state_ = State::kError;
        return false;
    }
    bool Step(unsigned char c);
    bool Push(unsigned char c, Parse p, State next) {
        stack_.push_back(p);
        // Checked after the push, so 10000 open containers pass and the next opening bracket
        // fails, as in QuickCheck.
        if (stack_.size() > kMaxDepth) return Fail(c, "exceeded max depth");
        open_.push_back(containers_.size());
        containers_.push_back({0, 0, 0});
        state_ = next;
        return true;
    }
    void Separator() { ++containers_[open_.back()].count; }
    // Runs while the closing bracket is the current byte, so `bytes` is already the offset past
    // it. The count is the commas plus one unless the container was empty. The flag must be reset
    // here: in `[[]]` the inner array closes with count 0, and a flag left set would give the
    // outer array 0 instead of 1.
    void Pop() {
        Container& done = containers_[open_.back()];
        done.end = bytes;
        done.next = containers_.size();
        if (!closing_empty_) ++done.count;
        closing_empty_ = false;
        open_.pop_back();
        stack_.pop_back();
        if (stack_.empty()) {
            state_ = State::kEndTop;
            // Set at once for a container, whose bracket ends it. A top-level string, number or
            // word gets this only from the byte after it.
            end_top_ = true;
        } else {
            state_ = State::kEndValue;
        }
    }
    bool Literal(unsigned char c, char want, State next, std::string_view context) {
        if (c != want) return Fail(c, context);
        state_ = next;
        return true;
    }

    State state_ = State::kBeginValue;
    std::vector<Parse> stack_;
    std::vector<std::size_t> open_;  // containers_ index of each open container
    std::vector<Container>& containers_;
    bool closing_empty_ = false;  // the bracket being read closes an empty container
    bool end_top_ = false;
};

bool Scanner::Scan(std::string_view text) {
    // The bytes are taken as unsigned; as negative chars, those from 0x80 up would count as
    // control characters inside strings.
    for (unsigned char c : text) {
        ++bytes;
        if (!Step(c)) return false;
    }
    return true;
}

bool Scanner::Step(unsigned char c) {
    // Returning true consumes the byte, while `continue` hands the same byte to the new state. In
    // `[12]` the `]` passes through kOne, kZero and kEndValue in one call before Pop closes the
    // array.
    for (;;) {
        switch (state_) {
            case State::kBeginValueOrEmpty:
                if (IsSpace(c)) return true;
                // The bracket is not consumed here: kEndValue sees it again with the array on top
                // of the stack and closes it the usual way.
                closing_empty_ = c == ']';
                state_ = closing_empty_ ? State::kEndValue : State::kBeginValue;
                continue;
            case State::kBeginValue:
                if (IsSpace(c)) return true;
                switch (c) {
                    case '{': return Push(c, Parse::kObjectKey, State::kBeginStringOrEmpty);
                    case '[': return Push(c, Parse::kArrayValue, State::kBeginValueOrEmpty);
                    case '"': state_ = State::kInString; return true;
                    case '-': state_ = State::kNeg; return true;
                    case '0': state_ = State::kZero; return true;
                    case 't': state_ = State::kT; return true;
                    case 'f': state_ = State::kF; return true;
                    case 'n': state_ = State::kN; return true;
                    default: break;
                }
                if (c >= '1' && c <= '9') {
                    state_ = State::kOne;
                    return true;
                }
                return Fail(c, "looking for beginning of value");
            case State::kBeginStringOrEmpty:
                if (IsSpace(c)) return true;
                if (c == '}') {
                    closing_empty_ = true;
                    // The stack still says kObjectKey, for which kEndValue would demand a colon;
                    // switching it lets the same `}` close the object.
                    stack_.back() = Parse::kObjectValue;
                    state_ = State::kEndValue;
                    continue;
                }
                state_ = State::kBeginString;
                continue;
            case State::kBeginString:
                if (IsSpace(c)) return true;
                if (c == '"') {
                    state_ = State::kInString;
                    return true;
                }
                return Fail(c, "looking for beginning of object key string");
            case State::kEndValue: {
                // Tested before white space so that even a space after a finished top-level value
                // marks the end, which Eof relies on.
                if (stack_.empty()) {
                    state_ = State::kEndTop;
                    end_top_ = true;
                    continue;
                }
                if (IsSpace(c)) return true;
                Parse& top = stack_.back();
                switch (top) {
                    case Parse::kObjectKey:
                        if (c != ':') return Fail(c, "after object key");
                        top = Parse::kObjectValue;
                        state_ = State::kBeginValue;
                        return true;
                    case Parse::kObjectValue:
                        if (c == ',') {
                            Separator();
                            top = Parse::kObjectKey;
                            // Goes to kBeginString, not kBeginStringOrEmpty, so the `}` in
                            // `{"a":1,}` is an error and not a close.
                            state_ = State::kBeginString;
                            return true;
                        }
                        if (c == '}') {
                            Pop();
                            return true;
                        }
                        return Fail(c, "after object key:value pair");
                    case Parse::kArrayValue:
                        if (c == ',') {
                            Separator();
                            // Likewise skips the state that allows an empty array, so `[1,]` fails
                            // at the `]`.
                            state_ = State::kBeginValue;
                            return true;
                        }
                        if (c == ']') {
                            Pop();
                            return true;
                        }
                        return Fail(c, "after array element");
                }
                return false;
            }
            case State::kEndTop:
                if (!IsSpace(c)) return Fail(c, "after top-level value");
                return true;
            case State::kInString:
                // Names and string values share this state; the stack top tells them apart once
                // the quote closes. Bytes from 0x80 up pass without a UTF-8 check.
                if (c == '"')
                    state_ = State::kEndValue;
                else if (c == '\\')
                    state_ = State::kInStringEsc;
                else if (c < 0x20)
                    return Fail(c, "in string literal");
                return true;
            case State::kInStringEsc:
                switch (c) {
                    case 'b':
                    case 'f':
                    case 'n':
                    case 'r':
                    case 't':
                    case '\\':
                    case '/':
                    case '"': state_ = State::kInString; return true;
                    case 'u': state_ = State::kEscU; return true;
                    default: return Fail(c, "in string escape code");
                }
            case State::kEscU:
            case State::kEscU1:
            case State::kEscU12:
            case State::kEscU123:
                if (!IsHex(c)) return Fail(c, "in \\u hexadecimal character escape");
                state_ = state_ == State::kEscU123
                             ? State::kInString
                             : static_cast<State>(static_cast<int>(state_) + 1);
                return true;
            case State::kNeg:
                if (c == '0')
                    state_ = State::kZero;
                else if (c >= '1' && c <= '9')
                    state_ = State::kOne;
                else
                    return Fail(c, "in numeric literal");
                return true;
            case State::kOne:
                if (IsDigit(c)) return true;
                // kZero stands for a finished integer part, whether a lone `0` or more digits. In
                // `12.5` the `.` moves kOne to kZero, which then takes it as the decimal point. In
                // `01` the `1` finds no digit rule in kZero and fails as a byte after the value.
                state_ = State::kZero;
                continue;
            case State::kZero:
                if (c == '.')
                    state_ = State::kDot;
                else if (c == 'e' || c == 'E')
                    state_ = State::kE;
                else {
                    state_ = State::kEndValue;
                    continue;
                }
                return true;
            case State::kDot:
                if (!IsDigit(c)) return Fail(c, "after decimal point in numeric literal");
                state_ = State::kDot0;
                return true;
            case State::kDot0:
                if (IsDigit(c)) return true;
                if (c == 'e' || c == 'E') {
                    state_ = State::kE;
                    return true;
                }
                state_ = State::kEndValue;
                continue;
            case State::kE:
                if (c == '+' || c == '-') {
                    state_ = State::kESign;
                    return true;
                }
                // The sign is optional, so the byte is tried again as the first exponent digit;
                // `1ex` thus fails on the `x` with the exponent message.
                state_ = State::kESign;
                continue;
            case State::kESign:
                if (!IsDigit(c)) return Fail(c, "in exponent of numeric literal");
                state_ = State::kE0;
                return true;
            case State::kE0:
                if (IsDigit(c)) return true;
                state_ = State::kEndValue;
                continue;
            case State::kT: return Literal(c, 'r', State::kTr, "in literal true (expecting 'r')");
            case State::kTr: return Literal(c, 'u', State::kTru, "in literal true (expecting 'u')");
            case State::kTru:
                return Literal(c, 'e', State::kEndValue, "in literal true (expecting 'e')");
            case State::kF: return Literal(c, 'a', State::kFa, "in literal false (expecting 'a')");
            case State::kFa:
                return Literal(c, 'l', State::kFal, "in literal false (expecting 'l')");
            case State::kFal:
                return Literal(c, 's', State::kFals, "in literal false (expecting 's')");
            case State::kFals:
                return Literal(c, 'e', State::kEndValue, "in literal false (expecting 'e')");
            case State::kN: return Literal(c, 'u', State::kNu, "in literal null (expecting 'u')");
            case State::kNu: return Literal(c, 'l', State::kNul, "in literal null (expecting 'l')");
            case State::kNul:
                return Literal(c, 'l', State::kEndValue, "in literal null (expecting 'l')");
            case State::kError: return false;
        }
        return false;
    }
}

// The added space also gives a cut-off text its error. `12` becomes complete; `[1` accepts the
// space but stays open, so it gets the unexpected-end message, as does an empty text. `tru`
// instead fails inside Step, with the message that a space came where `e` was expected.
bool Scanner::Eof() {
    if (state_ == State::kError) return false;
    if (end_top_) return true;
    // A trailing space completes a number ("12" ends only when something follows).
    if (!Step(' ')) return false;
    if (end_top_) return true;
    message = "unexpected end of JSON input";
    return false;
}

}  // namespace

namespace detail {

Status ScanSyntax(std::string_view text, std::vector<Container>& containers) {
    containers.clear();
    Scanner scanner(containers);
    // Eof runs only if every byte was accepted, so a message set by Scan is the one reported.
    if (scanner.Scan(text) && scanner.Eof()) return {};
    return Fail(
        Error::WithDetail(scanner.message, SyntaxError(scanner.bytes), ErrorKind::kInvalid));
}

}  // namespace detail

Status CheckSyntax(std::string_view text, std::vector<Container>& containers) {
    // A rejected text may leave half-filled entries behind; ScanSyntax clears the vector before it
    // starts, so they never mix with its own.
    if (detail::QuickCheck(text, containers)) return {};
    return detail::ScanSyntax(text, containers);
}

Status CheckSyntax(std::string_view text) {
    std::vector<Container> containers;
    return CheckSyntax(text, containers);
}

}  // namespace tarnholt::json
