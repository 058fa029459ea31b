#include "json/value.h"

#include "json/bytes.h"
#include "json/literal.h"

namespace tarnholt::json {
namespace {

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::size_t skipSpace(std::string_view text, std::size_t pos) {
    while (pos < text.size() && isSpace(text[pos])) ++pos;
    return pos;
}

// One past the string literal that starts at `pos` (checked text: no
// control bytes, every escape complete); `ascii` tells whether it is ASCII
// without escapes.
std::size_t stringEnd(std::string_view text, std::size_t pos, bool& ascii) {
    std::size_t i = detail::asciiStringRunEnd(text, pos + 1);
    ascii = text[i] == '"';
    while (text[i] != '"') {
        i = detail::stringRunEnd(text, i + (text[i] == '\\' ? 2 : 1));
    }
    return i + 1;
}

// One past the number, true, false or null that starts at `pos`.
std::size_t bareEnd(std::string_view text, std::size_t pos) {
    switch (text[pos]) {
        case 't':
        case 'n': return pos + 4;
        case 'f': return pos + 5;
        default: break;
    }
    auto inNumber = [](char c) {
        return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
    };
    while (pos < text.size() && inNumber(text[pos])) ++pos;
    return pos;
}

}  // namespace

Result<CheckedText> CheckedText::Check(std::string_view text) {
    CheckedText doc;
    if (auto st = checkSyntax(text, doc.containers_); !st) return Fail(st.error());
    doc.text_ = text;
    return doc;
}

Value CheckedText::root() const {
    std::size_t begin = skipSpace(text_, 0);
    char c = text_[begin];
    if (c == '{' || c == '[') return Value(this, begin, containers_.front().end, 0);
    bool ascii = false;
    std::size_t end = c == '"' ? stringEnd(text_, begin, ascii) : bareEnd(text_, begin);
    return Value(this, begin, end, ascii ? Value::kAscii : Value::kUnknown);
}

std::string_view Value::kindName() const {
    switch (kind()) {
        case Kind::Null: return "null";
        case Kind::Bool: return "bool";
        case Kind::Number: return "number";
        case Kind::String: return "string";
        case Kind::Array: return "array";
        case Kind::Object: return "object";
    }
    return "value";
}

std::string Value::string() const {
    std::string out;
    readString(out);
    return out;
}

bool Value::plain() const {
    return extra_ == kAscii || detail::isPlainString(body());
}

void Value::readString(std::string& out) const {
    if (plain()) {
        out.assign(body());
    } else {
        out.clear();
        detail::appendUnquoted(out, body());
    }
}

std::string_view Value::stringView(std::string& buffer) const {
    if (plain()) return body();
    buffer.clear();
    detail::appendUnquoted(buffer, body());
    return buffer;
}

ItemReader::ItemReader(const Value& container)
    : doc_(container.doc_), pos_(container.begin_ + 1), nextContainer_(container.extra_ + 1) {}

bool ItemReader::atEnd() {
    std::string_view text = doc_->text_;
    pos_ = skipSpace(text, pos_);
    if (text[pos_] == ',') pos_ = skipSpace(text, pos_ + 1);
    return text[pos_] == ']' || text[pos_] == '}';
}

Value ItemReader::take() {
    std::string_view text = doc_->text_;
    std::size_t begin = pos_;
    char c = text[begin];
    if (c == '{' || c == '[') {
        std::size_t index = nextContainer_;
        const Container& inner = doc_->containers_[index];
        nextContainer_ = inner.next;
        pos_ = inner.end;
        return Value(doc_, begin, pos_, index);
    }
    bool ascii = false;
    pos_ = c == '"' ? stringEnd(text, begin, ascii) : bareEnd(text, begin);
    return Value(doc_, begin, pos_, ascii ? Value::kAscii : Value::kUnknown);
}

std::optional<Value> ItemReader::nextElement() {
    if (atEnd()) return std::nullopt;
    return take();
}

std::optional<ItemReader::Member> ItemReader::nextMember() {
    if (atEnd()) return std::nullopt;
    std::string_view text = doc_->text_;
    bool ascii = false;
    std::size_t nameEnd = stringEnd(text, pos_, ascii);
    std::string_view rawName = text.substr(pos_ + 1, nameEnd - pos_ - 2);
    pos_ = skipSpace(text, nameEnd) + 1;  // past the colon
    pos_ = skipSpace(text, pos_);
    return Member{rawName, ascii, take()};
}

}  // namespace tarnholt::json
