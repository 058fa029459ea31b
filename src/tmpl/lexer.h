// Splits template text into the tokens of Go's text/template lexer, with the
// same trim-marker, comment and error rules. Lexing stops at the first error,
// which becomes the last token.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tarnholt::tmpl {

enum class ItemType {
    kError,
    kBool,
    kChar,          // printable ASCII character; grab bag for comma etc.
    kCharConstant,  // 'a'
    kComplex,       // 1+2i
    kAssign,        // =
    kDeclare,       // :=
    kEof,
    kField,       // .Name
    kIdentifier,  // function name
    kLeftDelim,
    kLeftParen,
    kNumber,
    kPipe,
    kRawString,  // `...`, quotes included
    kRightDelim,
    kRightParen,
    kSpace,
    kString,  // "...", quotes included
    kText,
    kVariable,  // $ or $name
    // Keywords follow.
    kKeyword,
    kBlock,
    kBreak,
    kContinue,
    kDot,
    kDefine,
    kElse,
    kEnd,
    kIf,
    kNil,
    kRange,
    kTemplate,
    kWith,
};

struct Item {
    ItemType type;
    std::size_t pos;       // byte offset in the text
    std::string_view val;  // the token's text, or the message of an Error
    int line;              // line of pos, from 1
};

// Go's item.String(): how a token reads in a parse error.
std::string DescribeItem(const Item& item);

class Lexer {
public:
    explicit Lexer(std::string_view text);
    // Tokens up to and including Eof or the first Error.
    const std::vector<Item>& Items() const { return items_; }

private:
    enum class State { kText, kLeftDelim, kComment, kRightDelim, kInsideAction, kDone };

    State LexText();
    State LexLeftDelim();
    State LexComment();
    State LexRightDelim();
    State LexInsideAction();
    State LexSpace();
    State LexIdentifier();
    State LexFieldOrVariable(ItemType type);
    State LexQuote(char quote, ItemType type, const char* unterminated);
    State LexRawQuote();
    State LexNumber();
    bool ScanNumber();
    bool AtTerminator() const;
    bool AtRightDelim(bool* trim) const;

    char32_t Next();
    char32_t Peek() const;
    void Backup();
    bool Accept(std::string_view valid);
    void AcceptRun(std::string_view valid);
    void Emit(ItemType type);
    void Ignore() { start_ = pos_; }
    State Errorf(std::string message);
    int LineAt(std::size_t pos);

    std::string_view text_;
    std::size_t pos_ = 0;
    std::size_t start_ = 0;
    std::size_t last_width_ = 0;
    bool at_eof_ = false;
    int paren_depth_ = 0;
    std::size_t line_pos_ = 0;
    int line_ = 1;
    std::string error_;
    std::vector<Item> items_;
};

}  // namespace tarnholt::tmpl
