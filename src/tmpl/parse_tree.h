// The parse tree of a template, shaped like Go's text/template/parse nodes so
// that execution and its error texts follow Go's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "tmpl/quote.h"
#include "tmpl/value.h"

namespace tarnholt::tmpl {

enum class NodeType {
    Text,
    Action,
    Bool,
    Chain,
    Command,
    Dot,
    Field,
    Identifier,
    If,
    List,
    Nil,
    Number,
    Pipe,
    Range,
    String,
    Template,
    Variable,
    With,
    Break,
    Continue,
    End,
    Else,  // only while parsing
};

struct Node {
    Node(NodeType t, std::size_t p) : type(t), pos(p) {}
    virtual ~Node() = default;
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;

    NodeType type;
    std::size_t pos;  // byte offset of the node in the template text
};
using NodePtr = std::unique_ptr<Node>;

struct ListNode : Node {
    explicit ListNode(std::size_t p) : Node(NodeType::List, p) {}
    std::vector<NodePtr> nodes;
};

struct TextNode : Node {
    TextNode(std::size_t p, std::string t) : Node(NodeType::Text, p), text(std::move(t)) {}
    std::string text;
};

struct VariableNode : Node {
    VariableNode(std::size_t p, std::vector<std::string> id)
        : Node(NodeType::Variable, p), ident(std::move(id)) {}
    std::vector<std::string> ident;  // "$x", then field names
};

struct CommandNode : Node {
    explicit CommandNode(std::size_t p) : Node(NodeType::Command, p) {}
    std::vector<NodePtr> args;
};

struct PipeNode : Node {
    explicit PipeNode(std::size_t p) : Node(NodeType::Pipe, p) {}
    bool isAssign = false;
    std::vector<std::unique_ptr<VariableNode>> decl;
    std::vector<std::unique_ptr<CommandNode>> cmds;
};

struct ActionNode : Node {
    ActionNode(std::size_t p, std::unique_ptr<PipeNode> pp)
        : Node(NodeType::Action, p), pipe(std::move(pp)) {}
    std::unique_ptr<PipeNode> pipe;
};

enum class Builtin {
    None,
    And,
    Call,
    Html,
    Index,
    Slice,
    Js,
    Len,
    Not,
    Or,
    Print,
    Printf,
    Println,
    UrlQuery,
    Eq,
    Ge,
    Gt,
    Le,
    Lt,
    Ne,
};

struct IdentifierNode : Node {
    IdentifierNode(std::size_t p, std::string id)
        : Node(NodeType::Identifier, p), ident(std::move(id)) {}
    std::string ident;
    const Function* func = nullptr;  // a registered function, which wins over a built-in
    Builtin builtin = Builtin::None;
};

struct SimpleNode : Node {  // ".", "nil", {{break}}, {{continue}}, {{end}}, {{else}}
    SimpleNode(NodeType t, std::size_t p) : Node(t, p) {}
};

struct FieldNode : Node {
    FieldNode(std::size_t p, std::vector<std::string> id)
        : Node(NodeType::Field, p), ident(std::move(id)) {}
    std::vector<std::string> ident;
};

struct ChainNode : Node {
    ChainNode(std::size_t p, NodePtr n) : Node(NodeType::Chain, p), node(std::move(n)) {}
    NodePtr node;
    std::vector<std::string> fields;
};

struct BoolNode : Node {
    BoolNode(std::size_t p, bool v) : Node(NodeType::Bool, p), value(v) {}
    bool value;
};

struct NumberNode : Node {
    NumberNode(std::size_t p, std::string t) : Node(NodeType::Number, p), text(std::move(t)) {}
    std::string text;
    bool isInt = false, isUint = false, isFloat = false;
    std::int64_t i = 0;
    std::uint64_t u = 0;
    double f = 0;
};

struct StringNode : Node {
    StringNode(std::size_t p, std::string q, std::string t)
        : Node(NodeType::String, p), quoted(std::move(q)), text(std::move(t)), value(text) {}
    std::string quoted;
    std::string text;
    Value value;  // text, made once
};

struct BranchNode : Node {  // if, range, with
    BranchNode(NodeType t, std::size_t p) : Node(t, p) {}
    std::unique_ptr<PipeNode> pipe;
    std::unique_ptr<ListNode> list;
    std::unique_ptr<ListNode> elseList;  // may be null
};

struct TemplateNode : Node {
    TemplateNode(std::size_t p, std::string n) : Node(NodeType::Template, p), name(std::move(n)) {}
    std::string name;
    std::unique_ptr<PipeNode> pipe;  // may be null
};

// Go's Node.String(): the node written back as template source.
std::string NodeString(const Node& n);

// A node in an error text, written only when the error is formatted; quoted
// (Go's %q) when asked.
struct NodeText {
    const Node& node;
    bool quoted = false;
};

}  // namespace tarnholt::tmpl

template <>
struct fmt::formatter<tarnholt::tmpl::NodeText> : fmt::formatter<std::string_view> {
    auto format(const tarnholt::tmpl::NodeText& t, fmt::format_context& ctx) const {
        std::string s = tarnholt::tmpl::NodeString(t.node);
        if (t.quoted) s = tarnholt::tmpl::QuoteString(s);
        return fmt::formatter<std::string_view>::format(s, ctx);
    }
};
