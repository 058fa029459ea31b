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
    kText,
    kAction,
    kBool,
    kChain,
    kCommand,
    kDot,
    kField,
    kIdentifier,
    kIf,
    kList,
    kNil,
    kNumber,
    kPipe,
    kRange,
    kString,
    kTemplate,
    kVariable,
    kWith,
    kBreak,
    kContinue,
    kEnd,
    kElse,  // only while parsing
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
    explicit ListNode(std::size_t p) : Node(NodeType::kList, p) {}
    std::vector<NodePtr> nodes;
};

struct TextNode : Node {
    TextNode(std::size_t p, std::string t) : Node(NodeType::kText, p), text(std::move(t)) {}
    std::string text;
};

struct VariableNode : Node {
    VariableNode(std::size_t p, std::vector<std::string> id)
        : Node(NodeType::kVariable, p), ident(std::move(id)) {}
    std::vector<std::string> ident;  // "$x", then field names
};

struct CommandNode : Node {
    explicit CommandNode(std::size_t p) : Node(NodeType::kCommand, p) {}
    std::vector<NodePtr> args;
};

struct PipeNode : Node {
    explicit PipeNode(std::size_t p) : Node(NodeType::kPipe, p) {}
    bool is_assign = false;
    std::vector<std::unique_ptr<VariableNode>> decl;
    std::vector<std::unique_ptr<CommandNode>> cmds;
};

struct ActionNode : Node {
    ActionNode(std::size_t p, std::unique_ptr<PipeNode> pp)
        : Node(NodeType::kAction, p), pipe(std::move(pp)) {}
    std::unique_ptr<PipeNode> pipe;
};

enum class Builtin {
    kNone,
    kAnd,
    kCall,
    kHtml,
    kIndex,
    kSlice,
    kJs,
    kLen,
    kNot,
    kOr,
    kPrint,
    kPrintf,
    kPrintln,
    kUrlQuery,
    kEq,
    kGe,
    kGt,
    kLe,
    kLt,
    kNe,
};

struct IdentifierNode : Node {
    IdentifierNode(std::size_t p, std::string id)
        : Node(NodeType::kIdentifier, p), ident(std::move(id)) {}
    std::string ident;
    const Function* func = nullptr;  // a registered function, which wins over a built-in
    Builtin builtin = Builtin::kNone;
};

struct SimpleNode : Node {  // ".", "nil", {{break}}, {{continue}}, {{end}}, {{else}}
    SimpleNode(NodeType t, std::size_t p) : Node(t, p) {}
};

struct FieldNode : Node {
    FieldNode(std::size_t p, std::vector<std::string> id)
        : Node(NodeType::kField, p), ident(std::move(id)) {}
    std::vector<std::string> ident;
};

struct ChainNode : Node {
    ChainNode(std::size_t p, NodePtr n) : Node(NodeType::kChain, p), node(std::move(n)) {}
    NodePtr node;
    std::vector<std::string> fields;
};

struct BoolNode : Node {
    BoolNode(std::size_t p, bool v) : Node(NodeType::kBool, p), value(v) {}
    bool value;
};

struct NumberNode : Node {
    NumberNode(std::size_t p, std::string t) : Node(NodeType::kNumber, p), text(std::move(t)) {}
    std::string text;
    bool is_int = false, is_uint = false, is_float = false;
    std::int64_t i = 0;
    std::uint64_t u = 0;
    double f = 0;
};

struct StringNode : Node {
    StringNode(std::size_t p, std::string q, std::string t)
        : Node(NodeType::kString, p), quoted(std::move(q)), text(std::move(t)), value(text) {}
    std::string quoted;
    std::string text;
    Value value;  // text, made once
};

struct BranchNode : Node {  // if, range, with
    BranchNode(NodeType t, std::size_t p) : Node(t, p) {}
    std::unique_ptr<PipeNode> pipe;
    std::unique_ptr<ListNode> list;
    std::unique_ptr<ListNode> else_list;  // may be null
};

struct TemplateNode : Node {
    TemplateNode(std::size_t p, std::string n) : Node(NodeType::kTemplate, p), name(std::move(n)) {}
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
