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

bool isSpace(char32_t r) {
    return r == ' ' || r == '\t' || r == '\r' || r == '\n';
}
bool isAlphaNumeric(char32_t r) {
    return r == '_' || unicode::IsLetter(r) || unicode::IsDigit(r);
}

bool hasLeftTrimMarker(std::string_view s) {
    return s.size() >= 2 && s[0] == '-' && isSpace(static_cast<unsigned char>(s[1]));
}
bool hasRightTrimMarker(std::string_view s) {
    return s.size() >= 2 && isSpace(static_cast<unsigned char>(s[0])) && s[1] == '-';
}

std::size_t trailingSpace(std::string_view s) {
    std::size_t n = 0;
    while (n < s.size() && isSpace(static_cast<unsigned char>(s[s.size() - 1 - n]))) ++n;
    return n;
}
std::size_t leadingSpace(std::string_view s) {
    std::size_t n = 0;
    while (n < s.size() && isSpace(static_cast<unsigned char>(s[n]))) ++n;
    return n;
}

ItemType keyword(std::string_view word) {
    static constexpr std::pair<std::string_view, ItemType> kKeys[] = {
        {".", ItemType::Dot},
        {"block", ItemType::Block},
        {"break", ItemType::Break},
        {"continue", ItemType::Continue},
        {"define", ItemType::Define},
        {"else", ItemType::Else},
        {"end", ItemType::End},
        {"if", ItemType::If},
        {"range", ItemType::Range},
        {"nil", ItemType::Nil},
        {"template", ItemType::Template},
        {"with", ItemType::With},
    };
    for (const auto& [name, type] : kKeys)
        if (name == word) return type;
    return ItemType::Error;
}

// Go's %#U: "U+0041 'A'".
std::string describeRune(char32_t r) {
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
    if (item.type == ItemType::Eof) return "EOF";
    if (item.type == ItemType::Error) return std::string(item.val);
    if (item.type > ItemType::Keyword) return fmt::format("<{}>", item.val);
    if (utf8::RuneCount(item.val) > 10) {
        std::size_t cut = 0;
        for (int n = 0; n < 10; ++n) cut += utf8::DecodeRune(item.val, cut).size;
        return QuoteString(item.val.substr(0, cut)) + "...";
    }
    return QuoteString(item.val);
}

Lexer::Lexer(std::string_view text) : text_(text) {
    State state = State::Text;
    while (state != State::Done) {
        switch (state) {
            case State::Text: state = lexText(); break;
            case State::LeftDelim: state = lexLeftDelim(); break;
            case State::Comment: state = lexComment(); break;
            case State::RightDelim: state = lexRightDelim(); break;
            case State::InsideAction: state = lexInsideAction(); break;
            case State::Done: break;
        }
    }
}

int Lexer::lineAt(std::size_t pos) {
    for (; linePos_ < pos; ++linePos_)
        if (text_[linePos_] == '\n') ++line_;
    return line_;
}

char32_t Lexer::next() {
    if (pos_ >= text_.size()) {
        atEof_ = true;
        return kEof;
    }
    utf8::Decoded d = utf8::DecodeRune(text_, pos_);
    pos_ += d.size;
    return d.rune;
}

char32_t Lexer::peek() const {
    if (pos_ >= text_.size()) return kEof;
    return utf8::DecodeRune(text_, pos_).rune;
}

void Lexer::backup() {
    if (!atEof_ && pos_ > 0) pos_ -= utf8::DecodeLastRune(text_, pos_).size;
}

bool Lexer::accept(std::string_view valid) {
    char32_t r = next();
    if (r != kEof && r < 0x80 && valid.find(static_cast<char>(r)) != std::string_view::npos)
        return true;
    backup();
    return false;
}

void Lexer::acceptRun(std::string_view valid) {
    while (accept(valid)) {
    }
}

void Lexer::emit(ItemType type) {
    items_.push_back(Item{type, start_, text_.substr(start_, pos_ - start_), lineAt(start_)});
    start_ = pos_;
}

Lexer::State Lexer::errorf(std::string message) {
    error_ = std::move(message);
    items_.push_back(Item{ItemType::Error, start_, error_, lineAt(start_)});
    return State::Done;
}

bool Lexer::atRightDelim(bool* trim) const {
    std::string_view rest = text_.substr(pos_);
    if (hasRightTrimMarker(rest) && rest.substr(kTrimMarkerLen).starts_with(kRightDelim)) {
        *trim = true;
        return true;
    }
    *trim = false;
    return rest.starts_with(kRightDelim);
}

bool Lexer::atTerminator() const {
    char32_t r = peek();
    if (isSpace(r)) return true;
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

Lexer::State Lexer::lexText() {
    std::size_t x = text_.find(kLeftDelim, pos_);
    if (x != std::string_view::npos) {
        pos_ = x;
        std::size_t trim = 0;
        if (hasLeftTrimMarker(text_.substr(pos_ + kLeftDelim.size())))
            trim = trailingSpace(text_.substr(start_, pos_ - start_));
        pos_ -= trim;
        if (pos_ > start_) emit(ItemType::Text);
        pos_ += trim;
        ignore();
        return State::LeftDelim;
    }
    pos_ = text_.size();
    if (pos_ > start_) emit(ItemType::Text);
    emit(ItemType::Eof);
    return State::Done;
}

Lexer::State Lexer::lexLeftDelim() {
    pos_ += kLeftDelim.size();
    bool trim = hasLeftTrimMarker(text_.substr(pos_));
    std::size_t afterMarker = trim ? kTrimMarkerLen : 0;
    if (text_.substr(pos_ + afterMarker).starts_with(kLeftComment)) {
        pos_ += afterMarker;
        ignore();
        return State::Comment;
    }
    emit(ItemType::LeftDelim);
    pos_ += afterMarker;
    ignore();
    parenDepth_ = 0;
    return State::InsideAction;
}

Lexer::State Lexer::lexComment() {
    pos_ += kLeftComment.size();
    std::size_t i = text_.find(kRightComment, pos_);
    if (i == std::string_view::npos) return errorf("unclosed comment");
    pos_ = i + kRightComment.size();
    bool trim = false;
    if (!atRightDelim(&trim)) return errorf("comment ends before closing delimiter");
    if (trim) pos_ += kTrimMarkerLen;
    pos_ += kRightDelim.size();
    if (trim) pos_ += leadingSpace(text_.substr(pos_));
    ignore();
    return State::Text;
}

Lexer::State Lexer::lexRightDelim() {
    bool trim = hasRightTrimMarker(text_.substr(pos_));
    if (trim) {
        pos_ += kTrimMarkerLen;
        ignore();
    }
    pos_ += kRightDelim.size();
    emit(ItemType::RightDelim);
    if (trim) {
        pos_ += leadingSpace(text_.substr(pos_));
        ignore();
    }
    return State::Text;
}

Lexer::State Lexer::lexInsideAction() {
    bool trim = false;
    if (atRightDelim(&trim)) {
        if (parenDepth_ == 0) return State::RightDelim;
        return errorf("unclosed left paren");
    }
    char32_t r = next();
    if (r == kEof) return errorf("unclosed action");
    if (isSpace(r)) {
        backup();  // a space may begin " -}}"
        return lexSpace();
    }
    switch (r) {
        case '=': emit(ItemType::Assign); return State::InsideAction;
        case ':':
            if (next() != '=') return errorf("expected :=");
            emit(ItemType::Declare);
            return State::InsideAction;
        case '|': emit(ItemType::Pipe); return State::InsideAction;
        case '"': return lexQuote('"', ItemType::String, "unterminated quoted string");
        case '`': return lexRawQuote();
        case '$':
            if (atTerminator()) {
                emit(ItemType::Variable);
                return State::InsideAction;
            }
            return lexFieldOrVariable(ItemType::Variable);
        case '\'': return lexQuote('\'', ItemType::CharConstant, "unterminated character constant");
        case '(':
            emit(ItemType::LeftParen);
            ++parenDepth_;
            return State::InsideAction;
        case ')':
            emit(ItemType::RightParen);
            --parenDepth_;
            if (parenDepth_ < 0) return errorf("unexpected right paren U+0029 ')'");
            return State::InsideAction;
        default: break;
    }
    if (r == '.') {
        // ".field", unless a digit follows and it starts a number
        if (pos_ < text_.size() && (text_[pos_] < '0' || text_[pos_] > '9'))
            return lexFieldOrVariable(ItemType::Field);
    }
    if (r == '.' || r == '+' || r == '-' || (r >= '0' && r <= '9')) {
        backup();
        return lexNumber();
    }
    if (isAlphaNumeric(r)) {
        backup();
        return lexIdentifier();
    }
    if (r < 0x80 && unicode::IsPrint(r)) {
        emit(ItemType::Char);
        return State::InsideAction;
    }
    return errorf("unrecognized character in action: " + describeRune(r));
}

Lexer::State Lexer::lexSpace() {
    int numSpaces = 0;
    while (isSpace(peek())) {
        next();
        ++numSpaces;
    }
    std::string_view before = text_.substr(pos_ - 1);
    if (hasRightTrimMarker(before) && before.substr(kTrimMarkerLen).starts_with(kRightDelim)) {
        backup();  // before the space
        if (numSpaces == 1) return State::RightDelim;
    }
    emit(ItemType::Space);
    return State::InsideAction;
}

Lexer::State Lexer::lexIdentifier() {
    char32_t r;
    while (isAlphaNumeric(r = next())) {
    }
    backup();
    std::string_view word = text_.substr(start_, pos_ - start_);
    if (!atTerminator()) return errorf("bad character " + describeRune(r));
    ItemType key = keyword(word);
    if (key > ItemType::Keyword) {
        emit(key);
    } else if (word[0] == '.') {
        emit(ItemType::Field);
    } else if (word == "true" || word == "false") {
        emit(ItemType::Bool);
    } else {
        emit(ItemType::Identifier);
    }
    return State::InsideAction;
}

Lexer::State Lexer::lexFieldOrVariable(ItemType type) {
    if (atTerminator()) {
        emit(type == ItemType::Variable ? ItemType::Variable : ItemType::Dot);
        return State::InsideAction;
    }
    char32_t r;
    while (isAlphaNumeric(r = next())) {
    }
    backup();
    if (!atTerminator()) return errorf("bad character " + describeRune(r));
    emit(type);
    return State::InsideAction;
}

Lexer::State Lexer::lexQuote(char quote, ItemType type, const char* unterminated) {
    for (;;) {
        char32_t r = next();
        if (r == '\\') {
            r = next();
            if (r != kEof && r != '\n') continue;
        }
        if (r == kEof || r == '\n') return errorf(unterminated);
        if (r == static_cast<char32_t>(quote)) break;
    }
    emit(type);
    return State::InsideAction;
}

Lexer::State Lexer::lexRawQuote() {
    std::size_t end = text_.find('`', pos_);
    if (end == std::string_view::npos) {
        pos_ = text_.size();
        return errorf("unterminated raw quoted string");
    }
    pos_ = end + 1;
    emit(ItemType::RawString);
    return State::InsideAction;
}

bool Lexer::scanNumber() {
    accept("+-");
    std::string_view digits = "0123456789_";
    if (accept("0")) {
        if (accept("xX")) {
            digits = "0123456789abcdefABCDEF_";
        } else if (accept("oO")) {
            digits = "01234567_";
        } else if (accept("bB")) {
            digits = "01_";
        }
    }
    acceptRun(digits);
    if (accept(".")) acceptRun(digits);
    if (digits.size() == 11 && accept("eE")) {
        accept("+-");
        acceptRun("0123456789_");
    }
    if (digits.size() == 23 && accept("pP")) {
        accept("+-");
        acceptRun("0123456789_");
    }
    accept("i");
    if (isAlphaNumeric(peek())) {
        next();
        return false;
    }
    return true;
}

Lexer::State Lexer::lexNumber() {
    auto bad = [&] {
        return errorf("bad number syntax: " + QuoteString(text_.substr(start_, pos_ - start_)));
    };
    if (!scanNumber()) return bad();
    char32_t sign = peek();
    if (sign == '+' || sign == '-') {
        if (!scanNumber() || text_[pos_ - 1] != 'i') return bad();
        emit(ItemType::Complex);
    } else {
        emit(ItemType::Number);
    }
    return State::InsideAction;
}

}  // namespace tarnholt::tmpl
