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
    Error,
    Bool,
    Char,          // printable ASCII character; grab bag for comma etc.
    CharConstant,  // 'a'
    Complex,       // 1+2i
    Assign,        // =
    Declare,       // :=
    Eof,
    Field,       // .Name
    Identifier,  // function name
    LeftDelim,
    LeftParen,
    Number,
    Pipe,
    RawString,  // `...`, quotes included
    RightDelim,
    RightParen,
    Space,
    String,  // "...", quotes included
    Text,
    Variable,  // $ or $name
    // Keywords follow.
    Keyword,
    Block,
    Break,
    Continue,
    Dot,
    Define,
    Else,
    End,
    If,
    Nil,
    Range,
    Template,
    With,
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
    const std::vector<Item>& items() const { return items_; }

private:
    enum class State { Text, LeftDelim, Comment, RightDelim, InsideAction, Done };

    State lexText();
    State lexLeftDelim();
    State lexComment();
    State lexRightDelim();
    State lexInsideAction();
    State lexSpace();
    State lexIdentifier();
    State lexFieldOrVariable(ItemType type);
    State lexQuote(char quote, ItemType type, const char* unterminated);
    State lexRawQuote();
    State lexNumber();
    bool scanNumber();
    bool atTerminator() const;
    bool atRightDelim(bool* trim) const;

    char32_t next();
    char32_t peek() const;
    void backup();
    bool accept(std::string_view valid);
    void acceptRun(std::string_view valid);
    void emit(ItemType type);
    void ignore() { start_ = pos_; }
    State errorf(std::string message);
    int lineAt(std::size_t pos);

    std::string_view text_;
    std::size_t pos_ = 0;
    std::size_t start_ = 0;
    std::size_t lastWidth_ = 0;
    bool atEof_ = false;
    int parenDepth_ = 0;
    std::size_t linePos_ = 0;
    int line_ = 1;
    std::string error_;
    std::vector<Item> items_;
};

}  // namespace tarnholt::tmpl
