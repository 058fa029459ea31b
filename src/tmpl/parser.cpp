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

// Carries the finished error text from Throwf up to ParseProgram, which turns it into a failed
// Status. It does not derive from std::exception, so a handler for that type does not catch it.
struct ParseFailure {
    std::string message;
};

// What the trees of one Parse call share: the token stream and the nesting depth.
struct Shared {
    Program& prog;
    const std::vector<Item>& items;
    std::size_t cursor = 0;
    // Counted across all trees of the parse, so the body of a {{define}} or {{block}} gets no
    // fresh allowance.
    int depth = 0;
    int max_depth = 0;

    // Advances the cursor for every tree at once, so a token handed out here survives only in the
    // calling parser's look-ahead buffer. A TreeParser must therefore have nothing pushed back
    // when it hands over to another one or is dropped. items must hold at least one token.
    Item NextItem() {
        Item it = items[cursor];
        if (cursor + 1 < items.size()) ++cursor;  // the last token (EOF or error) repeats
        return it;
    }
};

// Cuts at every dot and keeps empty pieces: "$x.A.B" gives "$x", "A" and "B", and an empty input
// gives one empty string. The result has at least one element, which Variable relies on when it
// reads ident[0].
std::vector<std::string> SplitIdent(std::string_view s) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (;;) {
        std::size_t dot = s.find('.', start);
        out.emplace_back(s.substr(start, dot == std::string_view::npos ? dot : dot - start));
        if (dot == std::string_view::npos) return out;
        start = dot + 1;
    }
}

// True when the tree holds nothing but ASCII white space text. An action counts as content even if
// it would print nothing. Add uses this to decide which of two trees with the same name survives.
bool IsEmptyTree(const Node& n) {
    switch (n.type) {
        case NodeType::kList:
            for (const auto& child : static_cast<const ListNode&>(n).nodes)
                if (!IsEmptyTree(*child)) return false;
            return true;
        case NodeType::kText:
            for (char c : static_cast<const TextNode&>(n).text)
                if (c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\v' && c != '\f')
                    return false;
            return true;
        default: return false;
    }
}

// What ParseControl hands to Branch. else_list stays null when the construct has no {{else}}.
struct Control {
    std::size_t pos;
    std::unique_ptr<PipeNode> pipe;
    std::unique_ptr<ListNode> list, else_list;
};

// One tree being parsed: the top-level template, a {{define}} or a {{block}}.
class TreeParser {
public:
    TreeParser(Shared& s, std::string name) : s_(s), name_(std::move(name)) {}

    // Only this loop recognises {{define}}: inside a body the keyword falls through Action to
    // Pipeline and is rejected as unexpected. The main tree is added last, after the definitions
    // found on the way, so a definition that uses the top-level name survives if the text around
    // it is only white space.
    void ParseTop() {
        auto root = std::make_unique<ListNode>(Peek().pos);
        while (Peek().type != ItemType::kEof) {
            if (Peek().type == ItemType::kLeftDelim) {
                Item delim = Next();
                if (NextNonSpace().type == ItemType::kDefine) {
                    // The delimiter and the keyword are both consumed, so this parser's look-ahead
                    // is empty and def can carry on from the shared cursor. "definition" is a
                    // placeholder until ParseDefinition reads the real name.
                    TreeParser def(s_, "definition");
                    def.ParseDefinition();
                    continue;
                }
                // token_[0] still holds the token after the delimiter, so this replays delim and
                // then that token. Spaces between the two are dropped.
                Backup2(delim);
            }
            NodePtr n = TextOrAction();
            if (n->type == NodeType::kEnd || n->type == NodeType::kElse)
                Throwf("unexpected {}", NodeText{*n});
            root->nodes.push_back(std::move(n));
        }
        Add(std::move(root));
    }

private:
    // Formatting happens here, out of line, to keep the recursive parsing frames small.
    template <class... Args>
    [[noreturn, gnu::noinline]] void Throwf(fmt::format_string<Args...> format, Args&&... args) {
        // token_[0] is the newest token this parser took from the stream, even when tokens have
        // been pushed back, so the line reported can be that of a look-ahead token.
        throw ParseFailure{fmt::format("template: {}:{}: {}", s_.prog.name, token_[0].line,
                                       fmt::format(format, std::forward<Args>(args)...))};
    }

    // token_ works as a stack of pushed-back tokens: peek_count_ says how many wait, and
    // token_[peek_count_ - 1] comes out next. With none waiting, a fresh token goes into slot 0.
    // The slot is not cleared on return, so Backup can offer the same token again just by raising
    // the count.
    Item Next() {
        if (peek_count_ > 0) {
            --peek_count_;
        } else {
            token_[0] = s_.NextItem();
        }
        return token_[peek_count_];
    }
    void Backup() { ++peek_count_; }
    // Puts t1 back in front of token_[0], so t1 must have been read before the token now in that
    // slot.
    void Backup2(const Item& t1) {
        token_[1] = t1;
        peek_count_ = 2;
    }
    // Replays t2, then t1, then token_[0]. The parameters are in reading order, the slots in
    // reverse, because Next takes the highest slot first.
    void Backup3(const Item& t2, const Item& t1) {
        token_[1] = t1;
        token_[2] = t2;
        peek_count_ = 3;
    }
    Item Peek() {
        if (peek_count_ > 0) return token_[peek_count_ - 1];
        peek_count_ = 1;
        token_[0] = s_.NextItem();
        return token_[0];
    }
    Item NextNonSpace() {
        Item t;
        do {
            t = Next();
        } while (t.type == ItemType::kSpace);
        return t;
    }
    // The spaces it skips are lost. Code to which a space matters has to call Peek first, as
    // Declarations does.
    Item PeekNonSpace() {
        Item t = NextNonSpace();
        Backup();
        return t;
    }

    [[noreturn, gnu::noinline]] void Unexpected(const Item& token, std::string_view context) {
        // A lexer error arrives as a token whose val is the message, so that text is reported
        // instead of an "unexpected" token.
        if (token.type == ItemType::kError) {
            std::string extra;
            if (action_line_ != 0 && action_line_ != token.line) {
                extra = fmt::format(" in action started at {}:{}", s_.prog.name, action_line_);
                if (token.val.ends_with(" action"))
                    extra = extra.substr(std::string_view(" in action").size());
            }
            Throwf("{}{}", token.val, extra);
        }
        Throwf("unexpected {} in {}", DescribeItem(token), context);
    }
    Item Expect(ItemType expected, std::string_view context) {
        Item token = NextNonSpace();
        if (token.type != expected) Unexpected(token, context);
        return token;
    }

    // Counts first and tests afterwards, so with max_depth 2 the third open level fails. This
    // bounds the recursion through bodies and parentheses. An error skips the matching Leave,
    // which has no effect because the exception ends the whole parse.
    void Enter(const char* what) {
        if (++s_.depth > s_.max_depth) Throwf("max {} depth exceeded", what);
    }
    void Leave() { --s_.depth; }

    // A stored tree without content gives way to the new one, and a new tree without content is
    // dropped if the stored one has some. Two trees with content under one name are an error.
    void Add(std::unique_ptr<ListNode> root) {
        auto it = s_.prog.trees.find(name_);
        if (it == s_.prog.trees.end() || IsEmptyTree(*it->second)) {
            s_.prog.trees[name_] = std::move(root);
            return;
        }
        if (!IsEmptyTree(*root))
            Throwf("template: multiple definition of template {}", Quoted{name_});
    }

    std::string UnquoteToken(const Item& token) {
        auto s = Unquote(token.val);
        if (!s) Throwf("invalid syntax");
        return *s;
    }

    // Starts after the define keyword, which ParseTop consumed, and reads through the closing
    // delimiter of {{end}}. name_ has to be set before Add, which files the tree under it.
    [[gnu::noinline]] void ParseDefinition() {
        constexpr std::string_view kContext = "define clause";
        Item name = NextNonSpace();
        if (name.type != ItemType::kString && name.type != ItemType::kRawString)
            Unexpected(name, kContext);
        name_ = UnquoteToken(name);
        Expect(ItemType::kRightDelim, kContext);
        Enter("nesting");
        auto [root, end] = ItemList();
        // ItemList also stops at {{else}}, which has no meaning in a definition.
        if (end->type != NodeType::kEnd) Throwf("unexpected {} in {}", NodeText{*end}, kContext);
        Leave();
        Add(std::move(root));
    }

    // Collects nodes until {{end}} or {{else}} and returns that terminator as the second value,
    // leaving the caller to decide whether it is allowed there. Reaching the end of input means
    // the body was never closed, hence the throw after the loop.
    std::pair<std::unique_ptr<ListNode>, NodePtr> ItemList() {
        auto list = std::make_unique<ListNode>(PeekNonSpace().pos);
        while (PeekNonSpace().type != ItemType::kEof) {
            NodePtr n = TextOrAction();
            if (n->type == NodeType::kEnd || n->type == NodeType::kElse)
                return {std::move(list), std::move(n)};
            list->nodes.push_back(std::move(n));
        }
        Throwf("unexpected EOF");
    }

    NodePtr TextOrAction() {
        Item token = NextNonSpace();
        switch (token.type) {
            case ItemType::kText:
                return std::make_unique<TextNode>(token.pos, std::string(token.val));
            case ItemType::kLeftDelim: {
                // Lets Unexpected say where the action began when the lexer reports an error on a
                // later line. It goes back to 0 below, which stands for "not in an action".
                action_line_ = token.line;
                NodePtr n = Action();
                action_line_ = 0;
                return n;
            }
            default: Unexpected(token, "input");
        }
    }

    NodePtr Action() {
        Item token = NextNonSpace();
        switch (token.type) {
            case ItemType::kBlock: return BlockControl();
            case ItemType::kBreak: return LoopControl(token, NodeType::kBreak, "{{break}}");
            case ItemType::kContinue:
                return LoopControl(token, NodeType::kContinue, "{{continue}}");
            case ItemType::kElse: return ElseControl();
            case ItemType::kEnd:
                return std::make_unique<SimpleNode>(NodeType::kEnd,
                                                    Expect(ItemType::kRightDelim, "end").pos);
            case ItemType::kIf: return Branch(NodeType::kIf, true, "if");
            case ItemType::kRange: return Branch(NodeType::kRange, false, "range");
            case ItemType::kTemplate: return TemplateControl();
            case ItemType::kWith: return Branch(NodeType::kWith, false, "with");
            default: break;
        }
        // No control keyword, so the token goes back for Pipeline to read. One that cannot start a
        // pipeline is rejected there.
        Backup();
        Item first = Peek();
        return std::make_unique<ActionNode>(first.pos, Pipeline("command", ItemType::kRightDelim));
    }

    [[gnu::noinline]] NodePtr LoopControl(const Item& keyword, NodeType type,
                                          std::string_view name) {
        Item token = NextNonSpace();
        if (token.type != ItemType::kRightDelim) Unexpected(token, name);
        // The fourfold braces are fmt escapes and print as {{range}}. name is an argument, not
        // part of the format, so its braces are written plainly.
        if (range_depth_ == 0) Throwf("{} outside {{{{range}}}}", name);
        return std::make_unique<SimpleNode>(type, keyword.pos);
    }

    // end is the token that closes this pipeline, and it is consumed here: the right delimiter for
    // an action, the right parenthesis for a nested pipeline. The wrong closer reaches the default
    // case and is an error.
    std::unique_ptr<PipeNode> Pipeline(std::string_view context, ItemType end) {
        auto pipe = std::make_unique<PipeNode>(PeekNonSpace().pos);
        Declarations(*pipe, context);
        for (;;) {
            Item token = NextNonSpace();
            if (token.type == end) {
                CheckPipeline(*pipe, context);
                return pipe;
            }
            switch (token.type) {
                case ItemType::kBool:
                case ItemType::kCharConstant:
                case ItemType::kComplex:
                case ItemType::kDot:
                case ItemType::kField:
                case ItemType::kIdentifier:
                case ItemType::kNumber:
                case ItemType::kNil:
                case ItemType::kRawString:
                case ItemType::kString:
                case ItemType::kVariable:
                case ItemType::kLeftParen:
                    // Command reads its first operand itself. It consumes a "|" that follows but
                    // pushes a closer back, so the end of the pipeline is seen by this loop.
                    Backup();
                    pipe->cmds.push_back(Command());
                    break;
                default: Unexpected(token, context);
            }
        }
    }

    // "$x :=", "$x =" or "$i, $e :=" at the start of a pipeline.
    [[gnu::noinline]] void Declarations(PipeNode& pipe, std::string_view context) {
        for (bool again = true; again;) {
            again = false;
            Item v = PeekNonSpace();
            if (v.type != ItemType::kVariable) break;
            Next();
            // "$x foo" needs three tokens of look-ahead to tell from "$x := foo".
            Item token_after_variable = Peek();
            Item nxt = PeekNonSpace();
            if (nxt.type == ItemType::kAssign || nxt.type == ItemType::kDeclare) {
                pipe.is_assign = nxt.type == ItemType::kAssign;
                NextNonSpace();
                pipe.decl.push_back(std::make_unique<VariableNode>(v.pos, SplitIdent(v.val)));
                // The name is registered before the commands are parsed, so Variable already
                // accepts it inside the very value being assigned.
                vars_.emplace_back(v.val);
            } else if (nxt.type == ItemType::kChar && nxt.val == ",") {
                NextNonSpace();
                pipe.decl.push_back(std::make_unique<VariableNode>(v.pos, SplitIdent(v.val)));
                vars_.emplace_back(v.val);
                // Only the first variable of a range may be followed by a comma. After "$i," decl
                // holds 1 and the loop runs again; after "$i, $e," it holds 2 and the parse fails.
                // In other contexts the first comma already fails.
                if (context == "range" && pipe.decl.size() < 2) {
                    ItemType t = PeekNonSpace().type;
                    if (t != ItemType::kVariable && t != ItemType::kRightDelim &&
                        t != ItemType::kRightParen)
                        Throwf("range can only initialize variables");
                    again = true;
                    continue;
                }
                Throwf("too many declarations in {}", context);
            } else if (token_after_variable.type == ItemType::kSpace) {
                // Not a declaration, so everything read is replayed, including the space: Command
                // separates arguments by it, and without it "$x 1" would be refused instead of
                // giving two operands.
                Backup3(v, token_after_variable);
            } else {
                Backup2(v);
            }
        }
    }

    // The first stage may be a constant, but later stages receive the piped value and must be
    // callable, so the loop starts at 1. Stages are reported from 1: "1 | 2" fails at stage 2.
    // args[0] exists because Command refuses to return an empty command.
    [[gnu::noinline]] void CheckPipeline(const PipeNode& pipe, std::string_view context) {
        if (pipe.cmds.empty()) Throwf("missing value for {}", context);
        for (std::size_t i = 1; i < pipe.cmds.size(); ++i) {
            switch (pipe.cmds[i]->args[0]->type) {
                case NodeType::kBool:
                case NodeType::kDot:
                case NodeType::kNil:
                case NodeType::kNumber:
                case NodeType::kString:
                    Throwf("non executable command in pipeline stage {}", i + 1);
                default: break;
            }
        }
    }

    Control ParseControl(bool allow_else_if, std::string_view context) {
        // Taken before the pipeline is parsed, so that variables declared in it go out of scope
        // together with those of the body.
        std::size_t vars_mark = vars_.size();
        Control c;
        c.pipe = Pipeline(context, ItemType::kRightDelim);
        c.pos = c.pipe->pos;
        Enter("nesting");
        if (context == "range") ++range_depth_;
        auto [list, nextNode] = ItemList();
        c.list = std::move(list);
        // Lowered before the else list is read: a {{break}} there belongs to an enclosing range,
        // and is an error if there is none.
        if (context == "range") --range_depth_;
        if (nextNode->type == NodeType::kElse) {
            // "{{else if ...}}" reads as "{{else}}{{if ...}}...{{end}}" sharing one {{end}}.
            if (allow_else_if && Peek().type == ItemType::kIf) {
                // ElseControl left the if keyword unread. The nested Branch reads through the
                // shared {{end}}, so no terminator is fetched here. Leave has not run yet, so each
                // link of a chain adds a level: if, else if, else if reaches depth 3.
                Next();
                c.else_list = std::make_unique<ListNode>(nextNode->pos);
                c.else_list->nodes.push_back(Branch(NodeType::kIf, true, "if"));
            } else {
                // For range and with, an if keyword after else is still pending here, and
                // TextOrAction refuses it as unexpected input.
                auto [elseList, endNode] = ItemList();
                c.else_list = std::move(elseList);
                if (endNode->type != NodeType::kEnd)
                    Throwf("expected end; found {}", NodeText{*endNode});
            }
        }
        Leave();
        vars_.resize(vars_mark);
        return c;
    }

    NodePtr Branch(NodeType type, bool allow_else_if, std::string_view context) {
        Control c = ParseControl(allow_else_if, context);
        auto n = std::make_unique<BranchNode>(type, c.pos);
        n->pipe = std::move(c.pipe);
        n->list = std::move(c.list);
        n->else_list = std::move(c.else_list);
        return n;
    }

    // Leaves an if keyword in the look-ahead for ParseControl, which decides whether an else-if is
    // allowed. Otherwise the closing delimiter is consumed.
    [[gnu::noinline]] NodePtr ElseControl() {
        Item peeked = PeekNonSpace();
        if (peeked.type == ItemType::kIf)
            return std::make_unique<SimpleNode>(NodeType::kElse, peeked.pos);
        return std::make_unique<SimpleNode>(NodeType::kElse,
                                            Expect(ItemType::kRightDelim, "else").pos);
    }

    std::string TemplateName(const Item& token, std::string_view context) {
        if (token.type != ItemType::kString && token.type != ItemType::kRawString)
            Unexpected(token, context);
        return UnquoteToken(token);
    }

    // A block is a definition and a call in one: the body is stored as a tree under the block's
    // name, and the returned TemplateNode invokes it with the pipeline's value.
    [[gnu::noinline]] NodePtr BlockControl() {
        constexpr std::string_view kContext = "block clause";
        Item token = NextNonSpace();
        auto node = std::make_unique<TemplateNode>(token.pos, TemplateName(token, kContext));
        node->pipe = Pipeline(kContext, ItemType::kRightDelim);
        // The clause is fully consumed, so the new parser can take over the shared stream. It
        // begins with only "$" in scope and a range depth of 0, so the body sees no outer
        // variables and cannot break out of a surrounding range.
        TreeParser block(s_, node->name);
        Enter("nesting");
        auto [root, end] = block.ItemList();
        if (end->type != NodeType::kEnd) Throwf("unexpected {} in {}", NodeText{*end}, kContext);
        Leave();
        block.Add(std::move(root));
        return node;
    }

    [[gnu::noinline]] NodePtr TemplateControl() {
        constexpr std::string_view kContext = "template clause";
        Item token = NextNonSpace();
        auto node = std::make_unique<TemplateNode>(token.pos, TemplateName(token, kContext));
        // The argument is optional. Without one, the delimiter is consumed by this test and pipe
        // is left unset.
        if (NextNonSpace().type != ItemType::kRightDelim) {
            Backup();
            node->pipe = Pipeline(kContext, ItemType::kRightDelim);
        }
        return node;
    }

    [[gnu::noinline]] std::unique_ptr<CommandNode> Command() {
        auto cmd = std::make_unique<CommandNode>(PeekNonSpace().pos);
        for (;;) {
            PeekNonSpace();
            if (NodePtr op = Operand()) cmd->args.push_back(std::move(op));
            // Uses Next because the space is the separator: operands that touch, such as two
            // string literals in a row, are an error. A trailing space leads to one more round, in
            // which Operand returns null and the closer is found here.
            Item token = Next();
            if (token.type == ItemType::kSpace) continue;
            if (token.type == ItemType::kRightDelim || token.type == ItemType::kRightParen) {
                Backup();
            } else if (token.type != ItemType::kPipe) {
                Unexpected(token, "operand");
            }
            break;
        }
        if (cmd->args.empty()) Throwf("empty command");
        return cmd;
    }

    // Peek does not skip spaces, so "$x.A" is one operand while "$x .A" is two.
    NodePtr Operand() {
        NodePtr node = Term();
        if (!node || Peek().type != ItemType::kField) return node;
        return FieldsOf(std::move(node));
    }

    // term.Field.Field...
    [[gnu::noinline]] NodePtr FieldsOf(NodePtr node) {
        auto chain = std::make_unique<ChainNode>(Peek().pos, std::move(node));
        while (Peek().type == ItemType::kField) chain->fields.emplace_back(Next().val.substr(1));
        // Fields and variables absorb the names that follow, so ".A.B" becomes one FieldNode with
        // A and B, and "$x.A" one VariableNode with "$x" and "A". Other terms, such as a
        // parenthesized pipeline, keep the ChainNode. Constants and the bare dot cannot have
        // fields.
        switch (chain->node->type) {
            case NodeType::kField: {
                auto ident = static_cast<FieldNode&>(*chain->node).ident;
                ident.insert(ident.end(), chain->fields.begin(), chain->fields.end());
                return std::make_unique<FieldNode>(chain->pos, std::move(ident));
            }
            case NodeType::kVariable: {
                auto ident = static_cast<VariableNode&>(*chain->node).ident;
                ident.insert(ident.end(), chain->fields.begin(), chain->fields.end());
                return std::make_unique<VariableNode>(chain->pos, std::move(ident));
            }
            case NodeType::kBool:
            case NodeType::kString:
            case NodeType::kNumber:
            case NodeType::kNil:
            case NodeType::kDot: Throwf("unexpected . after term {}", NodeText{*chain->node, true});
            default: return chain;
        }
    }

    NodePtr Term() {
        Item token = NextNonSpace();
        switch (token.type) {
            case ItemType::kIdentifier: return Identifier(token);
            case ItemType::kDot: return std::make_unique<SimpleNode>(NodeType::kDot, token.pos);
            case ItemType::kNil: return std::make_unique<SimpleNode>(NodeType::kNil, token.pos);
            case ItemType::kVariable: return Variable(token);
            case ItemType::kField:
                return std::make_unique<FieldNode>(token.pos, SplitIdent(token.val.substr(1)));
            case ItemType::kBool: return std::make_unique<BoolNode>(token.pos, token.val == "true");
            case ItemType::kCharConstant:
            case ItemType::kComplex:
            case ItemType::kNumber: return Number(token);
            case ItemType::kLeftParen: {
                // Parentheses draw on the same depth counter as bodies; only the wording of the
                // error differs.
                Enter("expression");
                NodePtr pipe = Pipeline("parenthesized pipeline", ItemType::kRightParen);
                Leave();
                return pipe;
            }
            case ItemType::kString:
            case ItemType::kRawString: return String(token);
            // Null means that no operand starts here. The token is put back and Command judges it.
            default: Backup(); return nullptr;
        }
    }

    [[gnu::noinline]] NodePtr Variable(const Item& token) {
        auto v = std::make_unique<VariableNode>(token.pos, SplitIdent(token.val));
        // Only the part before the first dot is a variable name; the rest are fields that the
        // parser does not check.
        for (const auto& name : vars_)
            if (name == v->ident[0]) return v;
        Throwf("undefined variable {}", Quoted{v->ident[0]});
    }

    [[gnu::noinline]] NodePtr String(const Item& token) {
        return std::make_unique<StringNode>(token.pos, std::string(token.val), UnquoteToken(token));
    }

    [[gnu::noinline]] NodePtr Identifier(const Item& token) {
        auto id = std::make_unique<IdentifierNode>(token.pos, std::string(token.val));
        auto it = s_.prog.funcs.find(token.val);
        // Functions supplied by the caller win over built-ins of the same name. An entry without a
        // callable falls through to the built-in lookup.
        if (it != s_.prog.funcs.end() && it->second) {
            // Points into prog.funcs, so that entry must stay in place for as long as the trees
            // are used.
            id->func = &it->second;
        } else {
            id->builtin = LookupBuiltin(token.val);
            if (id->builtin == Builtin::kNone) Throwf("function {} not defined", Quoted{token.val});
        }
        return id;
    }

    [[gnu::noinline]] NodePtr Number(const Item& token) {
        // All three cases yield the same expected type, so a complex constant fails through the
        // same check as a malformed number.
        auto parsed =
            token.type == ItemType::kCharConstant ? ParseCharLiteral(token.val)
            : token.type == ItemType::kComplex
                ? std::unexpected(fmt::format("complex constants are not supported: {}", token.val))
                : ParseNumberLiteral(token.val);
        if (!parsed) Throwf("{}", parsed.error());
        auto n = std::make_unique<NumberNode>(token.pos, std::string(token.val));
        n->is_int = parsed->is_int;
        n->is_uint = parsed->is_uint;
        n->is_float = parsed->is_float;
        n->i = parsed->i;
        n->u = parsed->u;
        n->f = parsed->f;
        return n;
    }

    Shared& s_;
    std::string name_;
    Item token_[3] = {};
    int peek_count_ = 0;
    // Names in scope, innermost last; ParseControl cuts the list back when a construct ends. "$"
    // is there from the start and is not removed, since each mark is at least 1.
    std::vector<std::string> vars_{"$"};
    // Number of range bodies open in this tree, which LoopControl checks.
    int range_depth_ = 0;
    int action_line_ = 0;
};

}  // namespace

Status ParseProgram(Program& prog, int max_depth) {
    Lexer lexer(prog.text);
    Shared shared{prog, lexer.Items(), 0, 0, max_depth};
    try {
        TreeParser top(shared, prog.name);
        top.ParseTop();
    } catch (const ParseFailure& f) {
        // Definitions finished before the error are already stored, so they are removed and a
        // failed parse leaves no partial set behind. Other exceptions, such as std::bad_alloc,
        // pass through to the caller.
        prog.trees.clear();
        return Fail(f.message);
    }
    return {};
}

}  // namespace tarnholt::tmpl
