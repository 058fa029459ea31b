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

    Value root() const;

private:
    friend class Value;
    friend class ItemReader;
    CheckedText() = default;

    std::string_view text_;
    std::vector<Container> containers_;
};

class Value {
public:
    enum class Kind : std::uint8_t { Null, Bool, Number, String, Array, Object };

    Kind kind() const {
        switch (doc_->text_[begin_]) {
            case 'n': return Kind::Null;
            case 't':
            case 'f': return Kind::Bool;
            case '"': return Kind::String;
            case '[': return Kind::Array;
            case '{': return Kind::Object;
            default: return Kind::Number;
        }
    }
    bool isNull() const { return kind() == Kind::Null; }
    bool isBool() const { return kind() == Kind::Bool; }
    bool isNumber() const { return kind() == Kind::Number; }
    bool isString() const { return kind() == Kind::String; }
    bool isArray() const { return kind() == Kind::Array; }
    bool isObject() const { return kind() == Kind::Object; }
    // Go's word for the kind in type errors: "null", "bool", "number",
    // "string", "array" or "object".
    std::string_view kindName() const;

    // Exactly as the document has it.
    std::string_view text() const { return doc_->text_.substr(begin_, end_ - begin_); }
    // Where the value starts in the document.
    std::size_t offset() const { return begin_; }

    // A Bool's value.
    bool boolean() const { return doc_->text_[begin_] == 't'; }
    // A String decoded as Go decodes it: ill-formed UTF-8 and lone
    // surrogates become U+FFFD.
    std::string string() const;
    // The same, assigned to `out`.
    void readString(std::string& out) const;
    // The same, viewing the document itself when nothing needs decoding,
    // else `buffer`.
    std::string_view stringView(std::string& buffer) const;

    // Elements of an Array, or members of an Object (repeated names counted).
    std::size_t size() const { return doc_->containers_[extra_].count; }

private:
    friend class CheckedText;
    friend class ItemReader;
    static constexpr std::size_t kAscii = 1;
    static constexpr std::size_t kUnknown = 0;
    Value(const CheckedText* doc, std::size_t begin, std::size_t end, std::size_t extra)
        : doc_(doc), begin_(begin), end_(end), extra_(extra) {}
    std::string_view body() const { return doc_->text_.substr(begin_ + 1, end_ - begin_ - 2); }
    bool plain() const;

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
        std::string_view rawName;  // as written between the quotes, escapes not decoded
        bool asciiName;            // ASCII without escapes: rawName is the name
        Value value;
    };
    // The next element of an Array; nullopt after the last.
    std::optional<Value> nextElement();
    // The next member of an Object; nullopt after the last.
    std::optional<Member> nextMember();

private:
    bool atEnd();
    Value take();

    const CheckedText* doc_;
    std::size_t pos_;
    std::size_t nextContainer_;  // the entry of the next container the walk meets
};

}  // namespace tarnholt::json
