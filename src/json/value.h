// What codecs read: a value of a syntax-checked text, decoded only when a
// codec asks. Stepping over a nested object or array costs nothing, since the
// syntax check noted where each one ends; so a document is read in one pass
// after that check, without building a document model.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "json/syntax.h"

namespace tarnholt::json {

class Value;

// A text that is exactly one JSON value, and where its containers end. The
// text must outlive it; it must not move while its values are in use.
class CheckedText {
public:
    // Fails with Go's syntax error (SyntaxError) when the text is not JSON.
    static Result<CheckedText> Check(std::string_view text);
    CheckedText(const CheckedText&) = delete;
    CheckedText& operator=(const CheckedText&) = delete;
    CheckedText(CheckedText&&) = default;
    CheckedText& operator=(CheckedText&&) = default;

    Value Root() const;

private:
    friend class Value;
    friend class ItemReader;
    CheckedText() = default;

    std::string_view text_;
    std::vector<Container> containers_;
};

class Value {
public:
    enum class Kind : std::uint8_t { kNull, kBool, kNumber, kString, kArray, kObject };

    Kind Kind() const {
        switch (doc_->text_[begin_]) {
            case 'n': return Kind::kNull;
            case 't':
            case 'f': return Kind::kBool;
            case '"': return Kind::kString;
            case '[': return Kind::kArray;
            case '{': return Kind::kObject;
            default: return Kind::kNumber;
        }
    }
    bool IsNull() const { return Kind() == Kind::kNull; }
    bool IsBool() const { return Kind() == Kind::kBool; }
    bool IsNumber() const { return Kind() == Kind::kNumber; }
    bool IsString() const { return Kind() == Kind::kString; }
    bool IsArray() const { return Kind() == Kind::kArray; }
    bool IsObject() const { return Kind() == Kind::kObject; }
    // Go's word for the kind in type errors: "null", "bool", "number",
    // "string", "array" or "object".
    std::string_view KindName() const;

    // Exactly as the document has it.
    std::string_view Text() const { return doc_->text_.substr(begin_, end_ - begin_); }
    // Where the value starts in the document.
    std::size_t Offset() const { return begin_; }

    // A Bool's value.
    bool Boolean() const { return doc_->text_[begin_] == 't'; }
    // A String decoded as Go decodes it: ill-formed UTF-8 and lone
    // surrogates become U+FFFD.
    std::string String() const;
    // The same, assigned to `out`.
    void ReadString(std::string& out) const;
    // The same, viewing the document itself when nothing needs decoding,
    // else `buffer`.
    std::string_view StringView(std::string& buffer) const;

    // Elements of an Array, or members of an Object (repeated names counted).
    std::size_t size() const { return doc_->containers_[extra_].count; }

private:
    friend class CheckedText;
    friend class ItemReader;
    static constexpr std::size_t kAscii = 1;
    static constexpr std::size_t kUnknown = 0;
    Value(const CheckedText* doc, std::size_t begin, std::size_t end, std::size_t extra)
        : doc_(doc), begin_(begin), end_(end), extra_(extra) {}
    std::string_view Body() const { return doc_->text_.substr(begin_ + 1, end_ - begin_ - 2); }
    bool Plain() const;

    const CheckedText* doc_;
    std::size_t begin_;
    std::size_t end_;
    // An Array's or Object's entry in doc_->containers_; for a String,
    // kAscii when it is known to be ASCII without escapes (so decoding is a
    // copy), else kUnknown.
    std::size_t extra_;
};

// Reads what is inside an Array or Object once, in document order.
class ItemReader {
public:
    explicit ItemReader(const Value& container);

    struct Member {
        std::string_view raw_name;  // as written between the quotes, escapes not decoded
        bool ascii_name;            // ASCII without escapes: raw_name is the name
        Value value;
    };
    // The next element of an Array; nullopt after the last.
    std::optional<Value> NextElement();
    // The next member of an Object; nullopt after the last.
    std::optional<Member> NextMember();

private:
    bool AtEnd();
    Value Take();

    const CheckedText* doc_;
    std::size_t pos_;
    std::size_t next_container_;  // the entry of the next container the walk meets
};

}  // namespace tarnholt::json
