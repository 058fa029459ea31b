/*
 * Turns template text into a token list with a state machine that the constructor runs to the end,
 * each state function returning the next state. Plain text, comments and delimiters have their own
 * states, while tokens inside an action lead back to LexInsideAction until the right delimiter.
 * The states share start_, where the pending token begins, and pos_, the read position; Emit makes
 * a token of the bytes between them and Ignore drops them. Token values are views into the input,
 * and an error's value is a view into the lexer, so both must outlive the tokens.
 */
#include "tmpl/lexer.h"

#include <fmt/format.h>

#include "base/utf8.h"
#include "tmpl/quote.h"
#include "tmpl/unicode.h"

namespace tarnholt::tmpl {
namespace {

constexpr char32_t kEof = static_cast<char32_t>(-1);
constexpr std::string_view kLeftDelim = "{{";
constexpr std::string_view kRightDelim = "}}";
constexpr std::string_view kLeftComment = "/*";
constexpr std::string_view kRightComment = "*/";
constexpr std::size_t kTrimMarkerLen = 2;  // "-" and the space beside it

bool IsSpace(char32_t r) {
    return r == ' ' || r == '\t' || r == '\r' || r == '\n';
}
bool IsAlphaNumeric(char32_t r) {
    return r == '_' || unicode::IsLetter(r) || unicode::IsDigit(r);
}

bool HasLeftTrimMarker(std::string_view s) {
    // The space is required, so "{{-3}}" is the number -3 and not a trim marker followed by 3.
    return s.size() >= 2 && s[0] == '-' && IsSpace(static_cast<unsigned char>(s[1]));
}
bool HasRightTrimMarker(std::string_view s) {
    return s.size() >= 2 && IsSpace(static_cast<unsigned char>(s[0])) && s[1] == '-';
}

std::size_t TrailingSpace(std::string_view s) {
    std::size_t n = 0;
    while (n < s.size() && IsSpace(static_cast<unsigned char>(s[s.size() - 1 - n]))) ++n;
    return n;
}
std::size_t LeadingSpace(std::string_view s) {
    std::size_t n = 0;
    while (n < s.size() && IsSpace(static_cast<unsigned char>(s[n]))) ++n;
    return n;
}

ItemType Keyword(std::string_view word) {
    static constexpr std::pair<std::string_view, ItemType> kKeys[] = {
        {".", ItemType::kDot},
        {"block", ItemType::kBlock},
        {"break", ItemType::kBreak},
        {"continue", ItemType::kContinue},
        {"define", ItemType::kDefine},
        {"else", ItemType::kElse},
        {"end", ItemType::kEnd},
        {"if", ItemType::kIf},
        {"range", ItemType::kRange},
        {"nil", ItemType::kNil},
        {"template", ItemType::kTemplate},
        {"with", ItemType::kWith},
    };
    for (const auto& [name, type] : kKeys)
        if (name == word) return type;
    return ItemType::kError;
}

// Go's %#U: "U+0041 'A'".
std::string DescribeRune(char32_t r) {
    std::string s = fmt::format("U+{:04X}", static_cast<std::uint32_t>(r));
    if (unicode::IsPrint(r)) {
        s += " '";
        utf8::AppendRune(s, r);
        s += '\'';
    }
    return s;
}

}  // namespace

std::string DescribeItem(const Item& item) {
    if (item.type == ItemType::kEof) return "EOF";
    if (item.type == ItemType::kError) return std::string(item.val);
    // Relies on enum order: everything declared after kKeyword, kDot included, prints in angle
    // brackets, as "<if>" or "<.>".
    if (item.type > ItemType::kKeyword) return fmt::format("<{}>", item.val);
    if (utf8::RuneCount(item.val) > 10) {
        std::size_t cut = 0;
        // Steps by whole runes so the cut does not split a UTF-8 sequence; a value of exactly ten
        // runes is shown in full.
        for (int n = 0; n < 10; ++n) cut += utf8::DecodeRune(item.val, cut).size;
        return QuoteString(item.val.substr(0, cut)) + "...";
    }
    return QuoteString(item.val);
}

// All lexing happens here, so Items() is complete once construction ends. LexText returns kDone
// after Eof, and Errorf returns it after an error.
Lexer::Lexer(std::string_view text) : text_(text) {
    State state = State::kText;
    while (state != State::kDone) {
        switch (state) {
            case State::kText: state = LexText(); break;
            case State::kLeftDelim: state = LexLeftDelim(); break;
            case State::kComment: state = LexComment(); break;
            case State::kRightDelim: state = LexRightDelim(); break;
            case State::kInsideAction: state = LexInsideAction(); break;
            case State::kDone: break;
        }
    }
}

// Counting resumes from the last position asked for, so calls must come with non-decreasing pos.
// Emit and Errorf pass start_, which only moves forward. Newlines in comments and trimmed space
// are counted too, since the scan covers every byte before pos.
int Lexer::LineAt(std::size_t pos) {
    for (; line_pos_ < pos; ++line_pos_)
        if (text_[line_pos_] == '\n') ++line_;
    return line_;
}

// Reading at the end sets at_eof_ and leaves pos_ alone. That turns the Backup that often follows
// into a no-op; otherwise it would step back over a character that was already accepted.
char32_t Lexer::Next() {
    if (pos_ >= text_.size()) {
        at_eof_ = true;
        return kEof;
    }
    utf8::Decoded d = utf8::DecodeRune(text_, pos_);
    pos_ += d.size;
    return d.rune;
}

char32_t Lexer::Peek() const {
    if (pos_ >= text_.size()) return kEof;
    return utf8::DecodeRune(text_, pos_).rune;
}

void Lexer::Backup() {
    if (!at_eof_ && pos_ > 0) pos_ -= utf8::DecodeLastRune(text_, pos_).size;
}

bool Lexer::Accept(std::string_view valid) {
    char32_t r = Next();
    // The ASCII test comes before the cast to char; without it U+0130 would be cut to 0x30 and
    // match '0'.
    if (r != kEof && r < 0x80 && valid.find(static_cast<char>(r)) != std::string_view::npos)
        return true;
    Backup();
    return false;
}

void Lexer::AcceptRun(std::string_view valid) {
    while (Accept(valid)) {
    }
}

void Lexer::Emit(ItemType type) {
    items_.push_back(Item{type, start_, text_.substr(start_, pos_ - start_), LineAt(start_)});
    start_ = pos_;
}

Lexer::State Lexer::Errorf(std::string message) {
    // The item's val is a view, so the message is moved into error_ first. The position reported
    // is start_, the beginning of the pending token, not the place where reading stopped.
    error_ = std::move(message);
    items_.push_back(Item{ItemType::kError, start_, error_, LineAt(start_)});
    return State::kDone;
}

bool Lexer::AtRightDelim(bool* trim) const {
    std::string_view rest = text_.substr(pos_);
    // pos_ stays put, so the caller must skip the marker itself when trim is set.
    if (HasRightTrimMarker(rest) && rest.substr(kTrimMarkerLen).starts_with(kRightDelim)) {
        *trim = true;
        return true;
    }
    *trim = false;
    return rest.starts_with(kRightDelim);
}

// Tells whether a word, field or variable may end at pos_. A dot counts, so "$x.Name" splits into
// a variable and a field, while "x$" is a bad character. End of text counts too, which leaves the
// "unclosed action" error to LexInsideAction.
bool Lexer::AtTerminator() const {
    char32_t r = Peek();
    if (IsSpace(r)) return true;
    switch (r) {
        case kEof:
        case '.':
        case ',':
        case '|':
        case ':':
        case ')':
        case '(': return true;
        default: break;
    }
    return text_.substr(pos_).starts_with(kRightDelim);
}

Lexer::State Lexer::LexText() {
    std::size_t x = text_.find(kLeftDelim, pos_);
    if (x != std::string_view::npos) {
        pos_ = x;
        std::size_t trim = 0;
        // With "a", two spaces and "{{- x}}", the search stops at 3 and trim is 2, so pos_ drops
        // to 1 and only "a" is emitted. Adding trim back lets Ignore discard the spaces. The
        // substring begins at start_, so trimming cannot reach into text already consumed.
        if (HasLeftTrimMarker(text_.substr(pos_ + kLeftDelim.size())))
            trim = TrailingSpace(text_.substr(start_, pos_ - start_));
        pos_ -= trim;
        if (pos_ > start_) Emit(ItemType::kText);
        pos_ += trim;
        Ignore();
        return State::kLeftDelim;
    }
    pos_ = text_.size();
    if (pos_ > start_) Emit(ItemType::kText);
    Emit(ItemType::kEof);
    return State::kDone;
}

Lexer::State Lexer::LexLeftDelim() {
    pos_ += kLeftDelim.size();
    bool trim = HasLeftTrimMarker(text_.substr(pos_));
    std::size_t after_marker = trim ? kTrimMarkerLen : 0;
    if (text_.substr(pos_ + after_marker).starts_with(kLeftComment)) {
        pos_ += after_marker;
        Ignore();
        return State::kComment;
    }
    Emit(ItemType::kLeftDelim);
    pos_ += after_marker;
    Ignore();
    paren_depth_ = 0;
    return State::kInsideAction;
}

Lexer::State Lexer::LexComment() {
    pos_ += kLeftComment.size();
    std::size_t i = text_.find(kRightComment, pos_);
    if (i == std::string_view::npos) return Errorf("unclosed comment");
    pos_ = i + kRightComment.size();
    bool trim = false;
    if (!AtRightDelim(&trim)) return Errorf("comment ends before closing delimiter");
    if (trim) pos_ += kTrimMarkerLen;
    pos_ += kRightDelim.size();
    if (trim) pos_ += LeadingSpace(text_.substr(pos_));
    Ignore();
    return State::kText;
}

Lexer::State Lexer::LexRightDelim() {
    bool trim = HasRightTrimMarker(text_.substr(pos_));
    if (trim) {
        // The marker is dropped before the delimiter is emitted, so the token's value is "}}" with
        // or without it.
        pos_ += kTrimMarkerLen;
        Ignore();
    }
    pos_ += kRightDelim.size();
    Emit(ItemType::kRightDelim);
    if (trim) {
        pos_ += LeadingSpace(text_.substr(pos_));
        Ignore();
    }
    return State::kText;
}

Lexer::State Lexer::LexInsideAction() {
    bool trim = false;
    if (AtRightDelim(&trim)) {
        if (paren_depth_ == 0) return State::kRightDelim;
        return Errorf("unclosed left paren");
    }
    char32_t r = Next();
    if (r == kEof) return Errorf("unclosed action");
    if (IsSpace(r)) {
        Backup();  // a space may begin " -}}"
        return LexSpace();
    }
    switch (r) {
        case '=': Emit(ItemType::kAssign); return State::kInsideAction;
        case ':':
            if (Next() != '=') return Errorf("expected :=");
            Emit(ItemType::kDeclare);
            return State::kInsideAction;
        case '|': Emit(ItemType::kPipe); return State::kInsideAction;
        case '"': return LexQuote('"', ItemType::kString, "unterminated quoted string");
        case '`': return LexRawQuote();
        case '$':
            if (AtTerminator()) {
                Emit(ItemType::kVariable);
                return State::kInsideAction;
            }
            return LexFieldOrVariable(ItemType::kVariable);
        case '\'':
            return LexQuote('\'', ItemType::kCharConstant, "unterminated character constant");
        case '(':
            Emit(ItemType::kLeftParen);
            ++paren_depth_;
            return State::kInsideAction;
        case ')':
            // Emitted before the depth is checked, so an unmatched ")" stands in the list ahead of
            // its error.
            Emit(ItemType::kRightParen);
            --paren_depth_;
            if (paren_depth_ < 0) return Errorf("unexpected right paren U+0029 ')'");
            return State::kInsideAction;
        default: break;
    }
    // A dot before a space or delimiter also takes the field path, where LexFieldOrVariable turns
    // it into kDot.
    if (r == '.') {
        // ".field", unless a digit follows and it starts a number
        if (pos_ < text_.size() && (text_[pos_] < '0' || text_[pos_] > '9'))
            return LexFieldOrVariable(ItemType::kField);
    }
    if (r == '.' || r == '+' || r == '-' || (r >= '0' && r <= '9')) {
        Backup();
        return LexNumber();
    }
    if (IsAlphaNumeric(r)) {
        Backup();
        return LexIdentifier();
    }
    if (r < 0x80 && unicode::IsPrint(r)) {
        Emit(ItemType::kChar);
        return State::kInsideAction;
    }
    return Errorf("unrecognized character in action: " + DescribeRune(r));
}

// The last space may belong to " -}}". With three spaces before "-}}", two become a kSpace token
// and the third is left for LexRightDelim; with one, no space token is emitted. The caller has
// backed up to the first space, so at least one is read and pos_ - 1 is valid.
Lexer::State Lexer::LexSpace() {
    int num_spaces = 0;
    while (IsSpace(Peek())) {
        Next();
        ++num_spaces;
    }
    std::string_view before = text_.substr(pos_ - 1);
    if (HasRightTrimMarker(before) && before.substr(kTrimMarkerLen).starts_with(kRightDelim)) {
        Backup();  // before the space
        if (num_spaces == 1) return State::kRightDelim;
    }
    Emit(ItemType::kSpace);
    return State::kInsideAction;
}

Lexer::State Lexer::LexIdentifier() {
    char32_t r;
    while (IsAlphaNumeric(r = Next())) {
    }
    Backup();
    std::string_view word = text_.substr(start_, pos_ - start_);
    if (!AtTerminator()) return Errorf("bad character " + DescribeRune(r));
    ItemType key = Keyword(word);
    if (key > ItemType::kKeyword) {
        Emit(key);
    } else if (word[0] == '.') {
        Emit(ItemType::kField);
    } else if (word == "true" || word == "false") {
        Emit(ItemType::kBool);
    } else {
        Emit(ItemType::kIdentifier);
    }
    return State::kInsideAction;
}

// Called with the leading "." or "$" already consumed. A name ends at the next dot, so ".A.B"
// gives two kField tokens.
Lexer::State Lexer::LexFieldOrVariable(ItemType type) {
    if (AtTerminator()) {
        Emit(type == ItemType::kVariable ? ItemType::kVariable : ItemType::kDot);
        return State::kInsideAction;
    }
    char32_t r;
    while (IsAlphaNumeric(r = Next())) {
    }
    Backup();
    if (!AtTerminator()) return Errorf("bad character " + DescribeRune(r));
    Emit(type);
    return State::kInsideAction;
}

Lexer::State Lexer::LexQuote(char quote, ItemType type, const char* unterminated) {
    for (;;) {
        char32_t r = Next();
        // The rune after a backslash is skipped unseen, so an escaped quote does not close the
        // literal. A newline or the end of text is not skipped and falls through to the error.
        if (r == '\\') {
            r = Next();
            if (r != kEof && r != '\n') continue;
        }
        if (r == kEof || r == '\n') return Errorf(unterminated);
        if (r == static_cast<char32_t>(quote)) break;
    }
    Emit(type);
    return State::kInsideAction;
}

Lexer::State Lexer::LexRawQuote() {
    std::size_t end = text_.find('`', pos_);
    if (end == std::string_view::npos) {
        pos_ = text_.size();
        return Errorf("unterminated raw quoted string");
    }
    pos_ = end + 1;
    Emit(ItemType::kRawString);
    return State::kInsideAction;
}

// A loose scan that only finds where the number ends: "1e" passes here and is refused by
// ParseNumberLiteral. A stray letter is consumed before returning false, so "12ab" is reported as
// "12a".
bool Lexer::ScanNumber() {
    Accept("+-");
    std::string_view digits = "0123456789_";
    if (Accept("0")) {
        if (Accept("xX")) {
            digits = "0123456789abcdefABCDEF_";
        } else if (Accept("oO")) {
            digits = "01234567_";
        } else if (Accept("bB")) {
            digits = "01_";
        }
    }
    AcceptRun(digits);
    if (Accept(".")) AcceptRun(digits);
    // The length of the digit set tells the base: 11 characters for decimal, 23 for hexadecimal.
    // Changing either set breaks these exponent tests. In hexadecimal "e" is a digit, so the
    // exponent letter is "p".
    if (digits.size() == 11 && Accept("eE")) {
        Accept("+-");
        AcceptRun("0123456789_");
    }
    if (digits.size() == 23 && Accept("pP")) {
        Accept("+-");
        AcceptRun("0123456789_");
    }
    Accept("i");
    if (IsAlphaNumeric(Peek())) {
        Next();
        return false;
    }
    return true;
}

Lexer::State Lexer::LexNumber() {
    auto bad = [&] {
        return Errorf("bad number syntax: " + QuoteString(text_.substr(start_, pos_ - start_)));
    };
    if (!ScanNumber()) return bad();
    char32_t sign = Peek();
    if (sign == '+' || sign == '-') {
        // A second signed part must be imaginary: "1+2i" is kComplex, while "1+2" is bad number
        // syntax.
        if (!ScanNumber() || text_[pos_ - 1] != 'i') return bad();
        Emit(ItemType::kComplex);
    } else {
        Emit(ItemType::kNumber);
    }
    return State::kInsideAction;
}

}  // namespace tarnholt::tmpl
