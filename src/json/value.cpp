/*
 * Walks checked JSON text without building a tree: Check runs the syntax pass and keeps its
 * container table, Root makes the first Value, and an ItemReader hands out children in document
 * order. The scanners here test few bounds, because the check has already proved that strings are
 * closed and brackets match. Nested containers are skipped through their table entries, while
 * strings and bare words are scanned for their end.
 */
#include "json/value.h"

#include "json/bytes.h"
#include "json/literal.h"

namespace tarnholt::json {
namespace {

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::size_t SkipSpace(std::string_view text, std::size_t pos) {
    while (pos < text.size() && IsSpace(text[pos])) ++pos;
    return pos;
}

// One past the string literal that starts at `pos` (checked text: no
// control bytes, every escape complete); `ascii` tells whether it is ASCII
// without escapes.
std::size_t StringEnd(std::string_view text, std::size_t pos, bool& ascii) {
    std::size_t i = detail::AsciiStringRunEnd(text, pos + 1);
    ascii = text[i] == '"';
    while (text[i] != '"') {
        // A backslash takes the character after it along, so that \" does not end the string; any
        // other byte that stopped the run is stepped over alone.
        i = detail::StringRunEnd(text, i + (text[i] == '\\' ? 2 : 1));
    }
    return i + 1;
}

// One past the number, true, false or null that starts at `pos`.
std::size_t BareEnd(std::string_view text, std::size_t pos) {
    switch (text[pos]) {
        case 't':
        case 'n': return pos + 4;
        case 'f': return pos + 5;
        default: break;
    }
    // The grammar is already checked, so the first character outside this set ends the number. A
    // root number may run to the end of the text, hence the bound below.
    auto in_number = [](char c) {
        return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
    };
    while (pos < text.size() && in_number(text[pos])) ++pos;
    return pos;
}

}  // namespace

Result<CheckedText> CheckedText::Check(std::string_view text) {
    CheckedText doc;
    TARNHOLT_RETURN_IF_ERROR(CheckSyntax(text, doc.containers_));
    doc.text_ = text;
    return doc;
}

Value CheckedText::Root() const {
    std::size_t begin = SkipSpace(text_, 0);
    char c = text_[begin];
    // The root's bracket opens first, so its entry is number 0.
    if (c == '{' || c == '[') return Value(this, begin, containers_.front().end, 0);
    bool ascii = false;
    std::size_t end = c == '"' ? StringEnd(text_, begin, ascii) : BareEnd(text_, begin);
    return Value(this, begin, end, ascii ? Value::kAscii : Value::kUnknown);
}

std::string_view Value::KindName() const {
    switch (Kind()) {
        case Kind::kNull: return "null";
        case Kind::kBool: return "bool";
        case Kind::kNumber: return "number";
        case Kind::kString: return "string";
        case Kind::kArray: return "array";
        case Kind::kObject: return "object";
    }
    return "value";
}

std::string Value::String() const {
    std::string out;
    ReadString(out);
    return out;
}

bool Value::Plain() const {
    // Meant for strings only: in a container extra_ is a table index, and index 1 would read as
    // kAscii.
    return extra_ == kAscii || detail::IsPlainString(Body());
}

void Value::ReadString(std::string& out) const {
    if (Plain()) {
        out.assign(Body());
    } else {
        out.clear();
        detail::AppendUnquoted(out, Body());
    }
}

std::string_view Value::StringView(std::string& buffer) const {
    if (Plain()) return Body();
    buffer.clear();
    detail::AppendUnquoted(buffer, Body());
    return buffer;
}

// Entries follow the order of opening brackets, so the first container inside, if there is one,
// has the entry right after its parent's.
ItemReader::ItemReader(const Value& container)
    : doc_(container.doc_), pos_(container.begin_ + 1), next_container_(container.extra_ + 1) {}

bool ItemReader::AtEnd() {
    std::string_view text = doc_->text_;
    pos_ = SkipSpace(text, pos_);
    // Leaves pos_ on the first byte of the next item, where Take and NextMember expect it, or on
    // the closing bracket, so that calls after the end keep returning nullopt.
    if (text[pos_] == ',') pos_ = SkipSpace(text, pos_ + 1);
    return text[pos_] == ']' || text[pos_] == '}';
}

Value ItemReader::Take() {
    std::string_view text = doc_->text_;
    std::size_t begin = pos_;
    char c = text[begin];
    if (c == '{' || c == '[') {
        std::size_t index = next_container_;
        const Container& inner = doc_->containers_[index];
        // Skips the entries of everything nested inside. In [[[1]],[2]] the entries are 0 to 3,
        // and taking entry 1 moves on to 3.
        next_container_ = inner.next;
        pos_ = inner.end;
        return Value(doc_, begin, pos_, index);
    }
    bool ascii = false;
    pos_ = c == '"' ? StringEnd(text, begin, ascii) : BareEnd(text, begin);
    return Value(doc_, begin, pos_, ascii ? Value::kAscii : Value::kUnknown);
}

std::optional<Value> ItemReader::NextElement() {
    if (AtEnd()) return std::nullopt;
    return Take();
}

std::optional<ItemReader::Member> ItemReader::NextMember() {
    if (AtEnd()) return std::nullopt;
    std::string_view text = doc_->text_;
    bool ascii = false;
    std::size_t name_end = StringEnd(text, pos_, ascii);
    // Leaves out both quotes: in {"ab":1} pos_ is 1 and name_end is 5, which gives 2 bytes from
    // position 2.
    std::string_view raw_name = text.substr(pos_ + 1, name_end - pos_ - 2);
    pos_ = SkipSpace(text, name_end) + 1;  // past the colon
    pos_ = SkipSpace(text, pos_);
    return Member{raw_name, ascii, Take()};
}

}  // namespace tarnholt::json
