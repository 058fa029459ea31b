// The parser mirrors Go's text/template/parse grammar and its token
// look-ahead, so that parse errors name the same line Go's do. Like Go's, it
// abandons the parse by unwinding (an internal exception caught in
// ParseProgram).
#include <fmt/format.h>

#include "tmpl/lexer.h"
#include "tmpl/number_literal.h"
#include "tmpl/program.h"
#include "tmpl/quote.h"

namespace tarnholt::tmpl {
namespace {

struct ParseFailure {
    std::string message;
};

// What the trees of one Parse call share: the token stream and the nesting depth.
struct Shared {
    Program& prog;
    const std::vector<Item>& items;
    std::size_t cursor = 0;
    int depth = 0;
    int maxDepth = 0;

    Item nextItem() {
        Item it = items[cursor];
        if (cursor + 1 < items.size()) ++cursor;  // the last token (EOF or error) repeats
        return it;
    }
};

std::vector<std::string> splitIdent(std::string_view s) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (;;) {
        std::size_t dot = s.find('.', start);
        out.emplace_back(s.substr(start, dot == std::string_view::npos ? dot : dot - start));
        if (dot == std::string_view::npos) return out;
        start = dot + 1;
    }
}

bool isEmptyTree(const Node& n) {
    switch (n.type) {
        case NodeType::List:
            for (const auto& child : static_cast<const ListNode&>(n).nodes)
                if (!isEmptyTree(*child)) return false;
            return true;
        case NodeType::Text:
            for (char c : static_cast<const TextNode&>(n).text)
                if (c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\v' && c != '\f')
                    return false;
            return true;
        default: return false;
    }
}

struct Control {
    std::size_t pos;
    std::unique_ptr<PipeNode> pipe;
    std::unique_ptr<ListNode> list, elseList;
};

// One tree being parsed: the top-level template, a {{define}} or a {{block}}.
class TreeParser {
public:
    TreeParser(Shared& s, std::string name) : s_(s), name_(std::move(name)) {}

    void parseTop() {
        auto root = std::make_unique<ListNode>(peek().pos);
        while (peek().type != ItemType::Eof) {
            if (peek().type == ItemType::LeftDelim) {
                Item delim = next();
                if (nextNonSpace().type == ItemType::Define) {
                    TreeParser def(s_, "definition");
                    def.parseDefinition();
                    continue;
                }
                backup2(delim);
            }
            NodePtr n = textOrAction();
            if (n->type == NodeType::End || n->type == NodeType::Else)
                errorf("unexpected {}", NodeText{*n});
            root->nodes.push_back(std::move(n));
        }
        add(std::move(root));
    }

private:
    // Formatting happens here, out of line, to keep the recursive parsing frames small.
    template <class... Args>
    [[noreturn, gnu::noinline]] void errorf(fmt::format_string<Args...> format, Args&&... args) {
        throw ParseFailure{fmt::format("template: {}:{}: {}", s_.prog.name, token_[0].line,
                                       fmt::format(format, std::forward<Args>(args)...))};
    }

    Item next() {
        if (peekCount_ > 0) {
            --peekCount_;
        } else {
            token_[0] = s_.nextItem();
        }
        return token_[peekCount_];
    }
    void backup() { ++peekCount_; }
    void backup2(const Item& t1) {
        token_[1] = t1;
        peekCount_ = 2;
    }
    void backup3(const Item& t2, const Item& t1) {
        token_[1] = t1;
        token_[2] = t2;
        peekCount_ = 3;
    }
    Item peek() {
        if (peekCount_ > 0) return token_[peekCount_ - 1];
        peekCount_ = 1;
        token_[0] = s_.nextItem();
        return token_[0];
    }
    Item nextNonSpace() {
        Item t;
        do {
            t = next();
        } while (t.type == ItemType::Space);
        return t;
    }
    Item peekNonSpace() {
        Item t = nextNonSpace();
        backup();
        return t;
    }

    [[noreturn, gnu::noinline]] void unexpected(const Item& token, std::string_view context) {
        if (token.type == ItemType::Error) {
            std::string extra;
            if (actionLine_ != 0 && actionLine_ != token.line) {
                extra = fmt::format(" in action started at {}:{}", s_.prog.name, actionLine_);
                if (token.val.ends_with(" action"))
                    extra = extra.substr(std::string_view(" in action").size());
            }
            errorf("{}{}", token.val, extra);
        }
        errorf("unexpected {} in {}", DescribeItem(token), context);
    }
    Item expect(ItemType expected, std::string_view context) {
        Item token = nextNonSpace();
        if (token.type != expected) unexpected(token, context);
        return token;
    }

    void enter(const char* what) {
        if (++s_.depth > s_.maxDepth) errorf("max {} depth exceeded", what);
    }
    void leave() { --s_.depth; }

    void add(std::unique_ptr<ListNode> root) {
        auto it = s_.prog.trees.find(name_);
        if (it == s_.prog.trees.end() || isEmptyTree(*it->second)) {
            s_.prog.trees[name_] = std::move(root);
            return;
        }
        if (!isEmptyTree(*root))
            errorf("template: multiple definition of template {}", Quoted{name_});
    }

    std::string unquote(const Item& token) {
        auto s = Unquote(token.val);
        if (!s) errorf("invalid syntax");
        return *s;
    }

    [[gnu::noinline]] void parseDefinition() {
        constexpr std::string_view context = "define clause";
        Item name = nextNonSpace();
        if (name.type != ItemType::String && name.type != ItemType::RawString)
            unexpected(name, context);
        name_ = unquote(name);
        expect(ItemType::RightDelim, context);
        enter("nesting");
        auto [root, end] = itemList();
        if (end->type != NodeType::End) errorf("unexpected {} in {}", NodeText{*end}, context);
        leave();
        add(std::move(root));
    }

    std::pair<std::unique_ptr<ListNode>, NodePtr> itemList() {
        auto list = std::make_unique<ListNode>(peekNonSpace().pos);
        while (peekNonSpace().type != ItemType::Eof) {
            NodePtr n = textOrAction();
            if (n->type == NodeType::End || n->type == NodeType::Else)
                return {std::move(list), std::move(n)};
            list->nodes.push_back(std::move(n));
        }
        errorf("unexpected EOF");
    }

    NodePtr textOrAction() {
        Item token = nextNonSpace();
        switch (token.type) {
            case ItemType::Text:
                return std::make_unique<TextNode>(token.pos, std::string(token.val));
            case ItemType::LeftDelim: {
                actionLine_ = token.line;
                NodePtr n = action();
                actionLine_ = 0;
                return n;
            }
            default: unexpected(token, "input");
        }
    }

    NodePtr action() {
        Item token = nextNonSpace();
        switch (token.type) {
            case ItemType::Block: return blockControl();
            case ItemType::Break: return loopControl(token, NodeType::Break, "{{break}}");
            case ItemType::Continue: return loopControl(token, NodeType::Continue, "{{continue}}");
            case ItemType::Else: return elseControl();
            case ItemType::End:
                return std::make_unique<SimpleNode>(NodeType::End,
                                                    expect(ItemType::RightDelim, "end").pos);
            case ItemType::If: return branch(NodeType::If, true, "if");
            case ItemType::Range: return branch(NodeType::Range, false, "range");
            case ItemType::Template: return templateControl();
            case ItemType::With: return branch(NodeType::With, false, "with");
            default: break;
        }
        backup();
        Item first = peek();
        return std::make_unique<ActionNode>(first.pos, pipeline("command", ItemType::RightDelim));
    }

    [[gnu::noinline]] NodePtr loopControl(const Item& keyword, NodeType type,
                                          std::string_view name) {
        Item token = nextNonSpace();
        if (token.type != ItemType::RightDelim) unexpected(token, name);
        if (rangeDepth_ == 0) errorf("{} outside {{{{range}}}}", name);
        return std::make_unique<SimpleNode>(type, keyword.pos);
    }

    std::unique_ptr<PipeNode> pipeline(std::string_view context, ItemType end) {
        auto pipe = std::make_unique<PipeNode>(peekNonSpace().pos);
        declarations(*pipe, context);
        for (;;) {
            Item token = nextNonSpace();
            if (token.type == end) {
                checkPipeline(*pipe, context);
                return pipe;
            }
            switch (token.type) {
                case ItemType::Bool:
                case ItemType::CharConstant:
                case ItemType::Complex:
                case ItemType::Dot:
                case ItemType::Field:
                case ItemType::Identifier:
                case ItemType::Number:
                case ItemType::Nil:
                case ItemType::RawString:
                case ItemType::String:
                case ItemType::Variable:
                case ItemType::LeftParen:
                    backup();
                    pipe->cmds.push_back(command());
                    break;
                default: unexpected(token, context);
            }
        }
    }

    // "$x :=", "$x =" or "$i, $e :=" at the start of a pipeline.
    [[gnu::noinline]] void declarations(PipeNode& pipe, std::string_view context) {
        for (bool again = true; again;) {
            again = false;
            Item v = peekNonSpace();
            if (v.type != ItemType::Variable) break;
            next();
            // "$x foo" needs three tokens of look-ahead to tell from "$x := foo".
            Item tokenAfterVariable = peek();
            Item nxt = peekNonSpace();
            if (nxt.type == ItemType::Assign || nxt.type == ItemType::Declare) {
                pipe.isAssign = nxt.type == ItemType::Assign;
                nextNonSpace();
                pipe.decl.push_back(std::make_unique<VariableNode>(v.pos, splitIdent(v.val)));
                vars_.emplace_back(v.val);
            } else if (nxt.type == ItemType::Char && nxt.val == ",") {
                nextNonSpace();
                pipe.decl.push_back(std::make_unique<VariableNode>(v.pos, splitIdent(v.val)));
                vars_.emplace_back(v.val);
                if (context == "range" && pipe.decl.size() < 2) {
                    ItemType t = peekNonSpace().type;
                    if (t != ItemType::Variable && t != ItemType::RightDelim &&
                        t != ItemType::RightParen)
                        errorf("range can only initialize variables");
                    again = true;
                    continue;
                }
                errorf("too many declarations in {}", context);
            } else if (tokenAfterVariable.type == ItemType::Space) {
                backup3(v, tokenAfterVariable);
            } else {
                backup2(v);
            }
        }
    }

    [[gnu::noinline]] void checkPipeline(const PipeNode& pipe, std::string_view context) {
        if (pipe.cmds.empty()) errorf("missing value for {}", context);
        for (std::size_t i = 1; i < pipe.cmds.size(); ++i) {
            switch (pipe.cmds[i]->args[0]->type) {
                case NodeType::Bool:
                case NodeType::Dot:
                case NodeType::Nil:
                case NodeType::Number:
                case NodeType::String: errorf("non executable command in pipeline stage {}", i + 1);
                default: break;
            }
        }
    }

    Control parseControl(bool allowElseIf, std::string_view context) {
        std::size_t varsMark = vars_.size();
        Control c;
        c.pipe = pipeline(context, ItemType::RightDelim);
        c.pos = c.pipe->pos;
        enter("nesting");
        if (context == "range") ++rangeDepth_;
        auto [list, nextNode] = itemList();
        c.list = std::move(list);
        if (context == "range") --rangeDepth_;
        if (nextNode->type == NodeType::Else) {
            // "{{else if ...}}" reads as "{{else}}{{if ...}}...{{end}}" sharing one {{end}}.
            if (allowElseIf && peek().type == ItemType::If) {
                next();
                c.elseList = std::make_unique<ListNode>(nextNode->pos);
                c.elseList->nodes.push_back(branch(NodeType::If, true, "if"));
            } else {
                auto [elseList, endNode] = itemList();
                c.elseList = std::move(elseList);
                if (endNode->type != NodeType::End)
                    errorf("expected end; found {}", NodeText{*endNode});
            }
        }
        leave();
        vars_.resize(varsMark);
        return c;
    }

    NodePtr branch(NodeType type, bool allowElseIf, std::string_view context) {
        Control c = parseControl(allowElseIf, context);
        auto n = std::make_unique<BranchNode>(type, c.pos);
        n->pipe = std::move(c.pipe);
        n->list = std::move(c.list);
        n->elseList = std::move(c.elseList);
        return n;
    }

    [[gnu::noinline]] NodePtr elseControl() {
        Item peeked = peekNonSpace();
        if (peeked.type == ItemType::If)
            return std::make_unique<SimpleNode>(NodeType::Else, peeked.pos);
        return std::make_unique<SimpleNode>(NodeType::Else,
                                            expect(ItemType::RightDelim, "else").pos);
    }

    std::string templateName(const Item& token, std::string_view context) {
        if (token.type != ItemType::String && token.type != ItemType::RawString)
            unexpected(token, context);
        return unquote(token);
    }

    [[gnu::noinline]] NodePtr blockControl() {
        constexpr std::string_view context = "block clause";
        Item token = nextNonSpace();
        auto node = std::make_unique<TemplateNode>(token.pos, templateName(token, context));
        node->pipe = pipeline(context, ItemType::RightDelim);
        TreeParser block(s_, node->name);
        enter("nesting");
        auto [root, end] = block.itemList();
        if (end->type != NodeType::End) errorf("unexpected {} in {}", NodeText{*end}, context);
        leave();
        block.add(std::move(root));
        return node;
    }

    [[gnu::noinline]] NodePtr templateControl() {
        constexpr std::string_view context = "template clause";
        Item token = nextNonSpace();
        auto node = std::make_unique<TemplateNode>(token.pos, templateName(token, context));
        if (nextNonSpace().type != ItemType::RightDelim) {
            backup();
            node->pipe = pipeline(context, ItemType::RightDelim);
        }
        return node;
    }

    [[gnu::noinline]] std::unique_ptr<CommandNode> command() {
        auto cmd = std::make_unique<CommandNode>(peekNonSpace().pos);
        for (;;) {
            peekNonSpace();
            if (NodePtr op = operand()) cmd->args.push_back(std::move(op));
            Item token = next();
            if (token.type == ItemType::Space) continue;
            if (token.type == ItemType::RightDelim || token.type == ItemType::RightParen) {
                backup();
            } else if (token.type != ItemType::Pipe) {
                unexpected(token, "operand");
            }
            break;
        }
        if (cmd->args.empty()) errorf("empty command");
        return cmd;
    }

    NodePtr operand() {
        NodePtr node = term();
        if (!node || peek().type != ItemType::Field) return node;
        return fieldsOf(std::move(node));
    }

    // term.Field.Field...
    [[gnu::noinline]] NodePtr fieldsOf(NodePtr node) {
        auto chain = std::make_unique<ChainNode>(peek().pos, std::move(node));
        while (peek().type == ItemType::Field) chain->fields.emplace_back(next().val.substr(1));
        switch (chain->node->type) {
            case NodeType::Field: {
                auto ident = static_cast<FieldNode&>(*chain->node).ident;
                ident.insert(ident.end(), chain->fields.begin(), chain->fields.end());
                return std::make_unique<FieldNode>(chain->pos, std::move(ident));
            }
            case NodeType::Variable: {
                auto ident = static_cast<VariableNode&>(*chain->node).ident;
                ident.insert(ident.end(), chain->fields.begin(), chain->fields.end());
                return std::make_unique<VariableNode>(chain->pos, std::move(ident));
            }
            case NodeType::Bool:
            case NodeType::String:
            case NodeType::Number:
            case NodeType::Nil:
            case NodeType::Dot: errorf("unexpected . after term {}", NodeText{*chain->node, true});
            default: return chain;
        }
    }

    NodePtr term() {
        Item token = nextNonSpace();
        switch (token.type) {
            case ItemType::Identifier: return identifier(token);
            case ItemType::Dot: return std::make_unique<SimpleNode>(NodeType::Dot, token.pos);
            case ItemType::Nil: return std::make_unique<SimpleNode>(NodeType::Nil, token.pos);
            case ItemType::Variable: return variable(token);
            case ItemType::Field:
                return std::make_unique<FieldNode>(token.pos, splitIdent(token.val.substr(1)));
            case ItemType::Bool: return std::make_unique<BoolNode>(token.pos, token.val == "true");
            case ItemType::CharConstant:
            case ItemType::Complex:
            case ItemType::Number: return number(token);
            case ItemType::LeftParen: {
                enter("expression");
                NodePtr pipe = pipeline("parenthesized pipeline", ItemType::RightParen);
                leave();
                return pipe;
            }
            case ItemType::String:
            case ItemType::RawString: return string(token);
            default: backup(); return nullptr;
        }
    }

    [[gnu::noinline]] NodePtr variable(const Item& token) {
        auto v = std::make_unique<VariableNode>(token.pos, splitIdent(token.val));
        for (const auto& name : vars_)
            if (name == v->ident[0]) return v;
        errorf("undefined variable {}", Quoted{v->ident[0]});
    }

    [[gnu::noinline]] NodePtr string(const Item& token) {
        return std::make_unique<StringNode>(token.pos, std::string(token.val), unquote(token));
    }

    [[gnu::noinline]] NodePtr identifier(const Item& token) {
        auto id = std::make_unique<IdentifierNode>(token.pos, std::string(token.val));
        auto it = s_.prog.funcs.find(token.val);
        if (it != s_.prog.funcs.end() && it->second) {
            id->func = &it->second;
        } else {
            id->builtin = LookupBuiltin(token.val);
            if (id->builtin == Builtin::None) errorf("function {} not defined", Quoted{token.val});
        }
        return id;
    }

    [[gnu::noinline]] NodePtr number(const Item& token) {
        auto parsed =
            token.type == ItemType::CharConstant ? ParseCharLiteral(token.val)
            : token.type == ItemType::Complex
                ? std::unexpected(fmt::format("complex constants are not supported: {}", token.val))
                : ParseNumberLiteral(token.val);
        if (!parsed) errorf("{}", parsed.error());
        auto n = std::make_unique<NumberNode>(token.pos, std::string(token.val));
        n->isInt = parsed->isInt;
        n->isUint = parsed->isUint;
        n->isFloat = parsed->isFloat;
        n->i = parsed->i;
        n->u = parsed->u;
        n->f = parsed->f;
        return n;
    }

    Shared& s_;
    std::string name_;
    Item token_[3] = {};
    int peekCount_ = 0;
    std::vector<std::string> vars_{"$"};
    int rangeDepth_ = 0;
    int actionLine_ = 0;
};

}  // namespace

Status ParseProgram(Program& prog, int maxDepth) {
    Lexer lexer(prog.text);
    Shared shared{prog, lexer.items(), 0, 0, maxDepth};
    try {
        TreeParser top(shared, prog.name);
        top.parseTop();
    } catch (const ParseFailure& f) {
        prog.trees.clear();
        return Fail(f.message);
    }
    return {};
}

}  // namespace tarnholt::tmpl
