// Execution follows the structure of Go's text/template executor function by
// function, including where it records the node an error refers to, so that
// error texts match. Like Go's, a failure unwinds by an internal exception
// that ExecuteProgram turns back into an error value.
#include "tmpl/exec.h"

#include <optional>

#include <fmt/format.h>

#include "tmpl/builtins.h"
#include "tmpl/fmt_go.h"
#include "tmpl/quote.h"

namespace tarnholt::tmpl {
namespace {

// Carries the finished error from Throw up to ExecuteProgram. It does not derive from
// std::exception, so it needs a catch clause of its own there.
struct ExecFailure {
    Error error;
};

// What walking a node tells its parent. kBreak and kContinue end the lists and if/with bodies they
// pass through until WalkRange acts on them.
enum class Flow { kNext, kBreak, kContinue };

using Args = std::span<const NodePtr>;

// An interface{} result reaching the end of a command is taken out of its slot.
EVal Flatten(EVal v) {
    // A nil inside an interface leaves as kMissing, anything else as kPlain. EvalField treats the
    // two differently: it passes a missing receiver on but fails on a nil one.
    if (v.origin == Origin::kIface) v.origin = v.v.IsNil() ? Origin::kMissing : Origin::kPlain;
    return v;
}

// State of a single run. The Walk functions follow control flow and append to out_, the Eval
// functions compute values, and both share the variable stack, the current error node and the step
// and nesting counters. The program and limits are held by reference and must outlive the object;
// Run moves the output away, so an Executor serves one run.
class Executor {
public:
    Executor(const Program& prog, const Limits& limits) : prog_(prog), limits_(limits) {}

    std::string Run(const std::string& name, const ListNode& root, const Value& data) {
        EVal dot = data.IsNil() ? EVal::Missing() : EVal{data};
        tmpl_name_ = name;
        // Sits at the bottom of the stack. Lookups search from the top, so $ is found from any
        // depth of the main template.
        vars_.push_back({"$", dot});
        Walk(dot, root);
        return std::move(out_);
    }

private:
    // The name is a view into the parse tree or a literal, so the program must stay alive and
    // unchanged during the run.
    struct Var {
        std::string_view name;
        EVal value;
    };

    // Counts one level of nesting for as long as it lives.
    class Nest {
    public:
        explicit Nest(Executor& e) : e_(e) {
            // A template that calls itself inside an if holds two levels per call. After max_depth
            // calls that is 2 * max_depth, and the innermost if and its pipeline need two more, so
            // such recursion reaches the limit in WalkTemplate first. With max_depth 100, 202
            // levels pass and the 203rd fails.
            if (++e_.nesting_ > 2 * e_.limits_.max_depth + 2)
                e_.Throwf("exceeded maximum nesting depth ({})", e_.limits_.max_depth);
        }
        // Also runs while an exception unwinds, so the count matches the guards still alive.
        ~Nest() { --e_.nesting_; }
        Nest(const Nest&) = delete;
        Nest& operator=(const Nest&) = delete;

    private:
        Executor& e_;
    };

    [[noreturn]] void Throw(Error e) { throw ExecFailure{std::move(e)}; }
    // An error returned by a function keeps it as the cause.
    [[noreturn, gnu::noinline]] void FailCalling(std::string_view name, const Error& cause) {
        // ErrorPrefix reads node_, so the caller must have pointed it at the call with At
        // beforehand.
        Throw(Error::Wrap(
            fmt::format("{}error calling {}: {}", ErrorPrefix(), name, cause.Message()), cause));
    }

    std::string ErrorPrefix() const {
        // No node is recorded until the first Walk, so there is no position to give yet.
        if (!node_) return fmt::format("template: {}: ", tmpl_name_);
        std::size_t pos = node_->pos;
        std::string_view before = std::string_view(prog_.text).substr(0, pos);
        std::size_t nl = before.rfind('\n');
        // The column counts bytes from 0 and the line counts from 1. For the text "ab\ncd" and pos
        // 4, the newline is at 2, so the column is 4 - 3 = 1 and the line is 2.
        std::size_t col = nl == std::string_view::npos ? pos : pos - (nl + 1);
        std::size_t line = 1;
        for (char c : before) line += c == '\n';
        return fmt::format("template: {}:{}:{}: executing {} at <{}>: ", prog_.name, line, col,
                           QuoteString(tmpl_name_), NodeString(*node_));
    }

    // Formatting happens here, out of line, to keep the recursive evaluation frames small.
    template <class... Args>
    [[noreturn, gnu::noinline]] void Throwf(fmt::format_string<Args...> format, Args&&... args) {
        // The position comes from whichever node At recorded last, so At has to be called before
        // anything that may fail.
        Throw(Error(ErrorPrefix() + fmt::format(format, std::forward<Args>(args)...)));
    }

    // Nothing restores the former node when an evaluation returns. Code that reports an error
    // after evaluating children must call At again, as EvalCall does before FailCalling.
    void At(const Node& n) { node_ = &n; }

    void Step(std::uint64_t n = 1) {
        // The step that brings the total to max_steps still passes; the next one fails.
        steps_ += n;
        if (steps_ > limits_.max_steps) Throwf("evaluation exceeds {} steps", limits_.max_steps);
    }

    void Write(std::string_view s) {
        // Checked before appending, so out_ never grows past the limit and the subtraction in
        // OutputRoom cannot wrap around. This error names the program but no position.
        if (out_.size() + s.size() > limits_.max_output_bytes)
            Throw(tarnholt::Errorf("template: {}: output exceeds {} bytes", prog_.name,
                                   limits_.max_output_bytes));
        // Long texts cost extra steps: 200 bytes cost 3, and fewer than 64 cost none beyond the
        // node's own step.
        Step(s.size() / 64);
        out_ += s;
    }

    std::size_t OutputRoom() const { return limits_.max_output_bytes - out_.size(); }

    // Variables.
    void Push(std::string_view name, const EVal& v) { vars_.push_back({name, v}); }
    void SetVar(std::string_view name, const EVal& v) {
        // Searching from the top finds the innermost variable of that name. An assignment inside
        // an if therefore changes the outer variable, and the new value outlasts the block.
        for (auto it = vars_.rbegin(); it != vars_.rend(); ++it) {
            if (it->name == name) {
                it->value = v;
                return;
            }
        }
        Throwf("undefined variable: {}", name);
    }
    // Returns a copy, because a later Push may reallocate vars_ and leave a reference dangling.
    EVal VarValue(std::string_view name) {
        for (auto it = vars_.rbegin(); it != vars_.rend(); ++it)
            if (it->name == name) return it->value;
        Throwf("undefined variable: {}", name);
    }

    Flow Walk(const EVal& dot, const Node& n);
    [[gnu::noinline]] void WalkAction(const EVal& dot, const ActionNode& a);
    Flow WalkIfOrWith(NodeType type, const EVal& dot, const BranchNode& b);
    Flow WalkRange(const EVal& dot, const BranchNode& r);
    void WalkTemplate(const EVal& dot, const TemplateNode& t);
    [[gnu::noinline]] void PrintValue(const Node& n, const EVal& v);

    EVal EvalPipeline(const EVal& dot, const PipeNode* pipe);
    // Here and below, args holds the command's words including the first, so real arguments exist
    // when its size exceeds 1. It is empty when a node is evaluated as an operand. final is the
    // value piped in from the preceding command, which counts as the last argument, or null if
    // there is none.
    EVal EvalCommand(const EVal& dot, const CommandNode& cmd, const EVal* final);
    EVal EvalFieldNode(const EVal& dot, const FieldNode& field, Args args, const EVal* final);
    EVal EvalChainNode(const EVal& dot, const ChainNode& chain, Args args, const EVal* final);
    EVal EvalVariableNode(const EVal& dot, const VariableNode& v, Args args, const EVal* final);
    EVal EvalFieldChain(const EVal& dot, EVal receiver, const std::vector<std::string>& ident,
                        std::size_t first, Args args, const EVal* final);
    EVal EvalField(const std::string& field_name, Args args, const EVal* final,
                   const EVal& receiver);
    EVal EvalCall(const EVal& dot, const IdentifierNode& id, const Node& node, Args args,
                  const EVal* final);
    EVal EvalArg(const EVal& dot, std::optional<Param> typ, const Node& n);
    EVal ValidateType(const EVal& value, std::optional<Param> typ);
    EVal EvalEmptyInterface(const Node& n);
    EVal IdealConstant(const NumberNode& n);
    void NotAFunction(Args args, const EVal* final) {
        // Reading args[0] relies on args being non-empty whenever final is set. Operands pass an
        // empty args together with a null final.
        if (args.size() > 1 || final)
            Throwf("can't give argument to non-function {}", NodeText{*args[0]});
    }
    EVal EvalAndOr(const EVal& dot, bool is_or, Args args, const EVal* final);
    [[gnu::noinline]] Result<EVal> CallFunction(const Function& f, std::span<const EVal> argv);

    const Program& prog_;
    const Limits& limits_;
    std::string out_;
    // Points into the parse tree; read when an error text is built.
    const Node* node_ = nullptr;
    // A view of a key in prog_.trees, which is why callers pass it->first and not a temporary
    // string.
    std::string_view tmpl_name_;
    std::vector<Var> vars_;
    // Counts template calls alone, while nesting_ also counts if, with, range and pipelines.
    int template_depth_ = 0;
    int nesting_ = 0;
    std::uint64_t steps_ = 0;
};

Flow Executor::Walk(const EVal& dot, const Node& n) {
    At(n);
    Step();
    switch (n.type) {
        case NodeType::kAction:
            WalkAction(dot, static_cast<const ActionNode&>(n));
            return Flow::kNext;
        case NodeType::kBreak: return Flow::kBreak;
        case NodeType::kContinue: return Flow::kContinue;
        case NodeType::kIf:
        case NodeType::kWith: return WalkIfOrWith(n.type, dot, static_cast<const BranchNode&>(n));
        case NodeType::kList:
            for (const auto& child : static_cast<const ListNode&>(n).nodes) {
                Flow f = Walk(dot, *child);
                // A break or continue skips the rest of the list and is handed to the enclosing
                // node.
                if (f != Flow::kNext) return f;
            }
            return Flow::kNext;
        case NodeType::kRange: return WalkRange(dot, static_cast<const BranchNode&>(n));
        case NodeType::kTemplate:
            WalkTemplate(dot, static_cast<const TemplateNode&>(n));
            return Flow::kNext;
        case NodeType::kText: Write(static_cast<const TextNode&>(n).text); return Flow::kNext;
        default: Throwf("unknown node: {}", NodeText{n});
    }
}

void Executor::WalkAction(const EVal& dot, const ActionNode& a) {
    // Declared variables persist until the enclosing {{end}}; a declaration prints nothing.
    EVal val = EvalPipeline(dot, a.pipe.get());
    // An assignment such as $x = 1 also fills decl, so it prints nothing either.
    if (a.pipe->decl.empty()) PrintValue(a, val);
}

Flow Executor::WalkIfOrWith(NodeType type, const EVal& dot, const BranchNode& b) {
    Nest nest(*this);
    // Taken before the pipeline runs, so a variable declared in the condition is visible in both
    // branches and gone after the end.
    std::size_t mark = vars_.size();
    EVal val = EvalPipeline(dot, b.pipe.get());
    Flow f = Flow::kNext;
    if (IsTrue(val)) {
        // Only with replaces dot, and only in its main branch; the else part keeps the outer dot.
        f = Walk(type == NodeType::kWith ? val : dot, *b.list);
    } else if (b.else_list) {
        f = Walk(dot, *b.else_list);
    }
    // Reached for break and continue too, so the block's variables are dropped before the loop
    // sees the result.
    vars_.resize(mark);
    return f;
}

Flow Executor::WalkRange(const EVal& dot, const BranchNode& r) {
    At(r);
    Nest nest(*this);
    std::size_t outer_mark = vars_.size();
    EVal val = EvalPipeline(dot, r.pipe.get());
    // There are two marks: this one keeps the loop variables between iterations, and outer_mark
    // removes them once the range is done.
    std::size_t mark = vars_.size();
    std::size_t decls = r.pipe->decl.size();
    // Returns false when the body breaks out of the loop.
    auto one_iteration = [&](const EVal& index, const EVal& elem) {
        Step();
        // The pipeline pushed the loop variables in order, each holding the whole collection. For
        // "range $i, $v := list", $v is on top and $i just below it; a single variable receives
        // the element, not the index.
        if (decls > 0) vars_[vars_.size() - 1].value = elem;
        if (decls > 1) vars_[vars_.size() - 2].value = index;
        Flow f = Walk(elem, *r.list);
        // Drops what the body declared, which also puts the loop variables back on top for the
        // next iteration.
        vars_.resize(mark);
        return f != Flow::kBreak;
    };
    bool ran_over = false;
    if (val.v.IsList() && !val.IsMissing()) {
        const List& list = val.v.AsList();
        // Depends on the collection, not on completed iterations: a break in the first round still
        // keeps the else part from running.
        ran_over = !list.empty();
        for (std::size_t i = 0; i < list.size(); ++i)
            if (!one_iteration(EVal{Value(static_cast<std::int64_t>(i))},
                               EVal{list[i], Origin::kIface}))
                break;
    } else if (val.v.IsMap() && !val.IsMissing()) {
        const Map& map = val.v.AsMap();
        ran_over = !map.empty();
        for (const auto& [key, elem] : map)
            if (!one_iteration(EVal{Value(key)}, EVal{elem, Origin::kIface})) break;
    } else if (!val.IsInvalid()) {
        // An invalid value does not get here. It counts as an empty collection, so the else part
        // runs.
        Throwf("range can't iterate over {}", FormatDefault(val.v));
    }
    Flow f = Flow::kNext;
    if (!ran_over && r.else_list) {
        f = Walk(dot, *r.else_list);
        if (f == Flow::kBreak) f = Flow::kNext;  // Go's range swallows a break from its else part
    }
    vars_.resize(outer_mark);
    // A continue from the else part is passed on and so acts on an enclosing range.
    return f;
}

void Executor::WalkTemplate(const EVal& dot, const TemplateNode& t) {
    At(t);
    auto it = prog_.trees.find(t.name);
    if (it == prog_.trees.end()) Throwf("template {} not defined", Quoted{t.name});
    // With max_depth 1 the main template may call another, but a call made inside that one fails.
    if (template_depth_ >= limits_.max_depth)
        Throwf("exceeded maximum template depth ({})", limits_.max_depth);
    // Must come before the variable swap, since the argument may use the caller's variables.
    // Without a pipeline the new dot is missing.
    EVal new_dot = EvalPipeline(dot, t.pipe.get());
    Nest nest(*this);
    // No dynamic scoping: the called template sees only $ (its dot).
    std::vector<Var> saved;
    saved.swap(vars_);
    vars_.push_back({"$", new_dot});
    std::string_view saved_name = tmpl_name_;
    tmpl_name_ = it->first;
    ++template_depth_;
    // The returned Flow is dropped, so a break in the called template cannot end a loop in the
    // caller. If this throws, the restoring lines below are skipped, but ExecuteProgram then
    // discards the whole Executor.
    Walk(new_dot, *it->second);
    --template_depth_;
    tmpl_name_ = saved_name;
    vars_.swap(saved);
}

void Executor::PrintValue(const Node& n, const EVal& v) {
    At(n);
    // Tested first, so a missing value prints this marker and never reaches Sprint.
    if (v.IsInvalid()) {
        Write("<no value>");
        return;
    }
    if (v.v.IsFunc()) Throwf("can't print {} of type {}", NodeText{n}, v.v.TypeName());
    // Sprint is told how many bytes are still free; Write makes its own check and charges the
    // steps.
    std::string s = Sprint(std::span<const Value>(&v.v, 1), OutputRoom());
    Write(s);
}

EVal Executor::EvalPipeline(const EVal& dot, const PipeNode* pipe) {
    if (!pipe) return EVal::Missing();
    At(*pipe);
    Nest nest(*this);
    EVal value = EVal::Missing();
    bool first = true;
    for (const auto& cmd : pipe->cmds) {
        // Each command's result becomes the final argument of the next. In "x" | f | g, f receives
        // "x" and g receives what f returned. The first command gets null, which differs from
        // being piped a missing value.
        value = Flatten(EvalCommand(dot, *cmd, first ? nullptr : &value));
        first = false;
    }
    // The names share the pipeline's final value. SetVar needs an existing variable, whereas Push
    // adds one that hides any outer variable of the same name.
    for (const auto& var : pipe->decl) {
        if (pipe->is_assign) {
            SetVar(var->ident[0], value);
        } else {
            Push(var->ident[0], value);
        }
    }
    return value;
}

EVal Executor::EvalCommand(const EVal& dot, const CommandNode& cmd, const EVal* final) {
    Step();
    // The first word decides how the command is evaluated, so a command must have at least one
    // word.
    const Node& first = *cmd.args[0];
    switch (first.type) {
        case NodeType::kField:
            return EvalFieldNode(dot, static_cast<const FieldNode&>(first), cmd.args, final);
        case NodeType::kChain:
            return EvalChainNode(dot, static_cast<const ChainNode&>(first), cmd.args, final);
        case NodeType::kIdentifier: {
            const auto& id = static_cast<const IdentifierNode&>(first);
            At(id);
            // The whole command is passed as node, so a failing call is reported with its
            // arguments and not just by name.
            return EvalCall(dot, id, cmd, cmd.args, final);
        }
        case NodeType::kPipe:
            // Arguments are rejected before the inner pipeline runs.
            NotAFunction(cmd.args, final);
            return EvalPipeline(dot, static_cast<const PipeNode*>(&first));
        case NodeType::kVariable:
            return EvalVariableNode(dot, static_cast<const VariableNode&>(first), cmd.args, final);
        default: break;
    }
    At(first);
    NotAFunction(cmd.args, final);
    switch (first.type) {
        case NodeType::kBool: return EVal{Value(static_cast<const BoolNode&>(first).value)};
        case NodeType::kDot: return dot;
        case NodeType::kNil: Throwf("nil is not a command");
        case NodeType::kNumber: return IdealConstant(static_cast<const NumberNode&>(first));
        case NodeType::kString: return EVal{static_cast<const StringNode&>(first).value};
        default: Throwf("can't evaluate command {}", NodeText{first, true});
    }
}

// The spelling decides the type where a number fits several. 1e3 is a float because of its e, and
// 0x1p4 because of its p. 0x1e contains an e too but is a hex integer, 30, and 'e' is a rune
// constant, 101.
EVal Executor::IdealConstant(const NumberNode& n) {
    At(n);
    const std::string& t = n.text;
    bool hex_int = t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X') &&
                   t.find_first_of("pP") == std::string::npos;
    bool rune_int = !t.empty() && t[0] == '\'';
    if (n.is_float && !hex_int && !rune_int && t.find_first_of(".eEpP") != std::string::npos)
        return EVal{Value(n.f)};
    if (n.is_int) return EVal{Value(n.i)};
    // Reached when the value fits an unsigned integer but not a signed one, such as
    // 18446744073709551615.
    if (n.is_uint) Throwf("{} overflows int", t);
    return EVal::Missing();
}

EVal Executor::EvalFieldNode(const EVal& dot, const FieldNode& field, Args args,
                             const EVal* final) {
    At(field);
    return EvalFieldChain(dot, dot, field.ident, 0, args, final);
}

EVal Executor::EvalChainNode(const EVal& dot, const ChainNode& chain, Args args,
                             const EVal* final) {
    At(chain);
    if (chain.node->type == NodeType::kNil)
        Throwf("indirection through explicit nil in {}", NodeText{chain});
    // No parameter type is given, so ValidateType hands the value on unchanged, with its origin,
    // as the receiver of the first field.
    EVal pipe = EvalArg(dot, std::nullopt, *chain.node);
    return EvalFieldChain(dot, pipe, chain.fields, 0, args, final);
}

EVal Executor::EvalVariableNode(const EVal& dot, const VariableNode& v, Args args,
                                const EVal* final) {
    At(v);
    EVal value = VarValue(v.ident[0]);
    // ident[0] is the variable's name and the rest are fields. $x.A.B is held as three parts, and
    // its chain starts at index 1.
    if (v.ident.size() == 1) {
        NotAFunction(args, final);
        return value;
    }
    return EvalFieldChain(dot, value, v.ident, 1, args, final);
}

EVal Executor::EvalFieldChain(const EVal&, EVal receiver, const std::vector<std::string>& ident,
                              std::size_t first, Args args, const EVal* final) {
    // Only the last field may take arguments. For $x.A.B with first = 1, the loop resolves A
    // without any, and B then gets args and final. ident must not be empty.
    for (std::size_t i = first; i + 1 < ident.size(); ++i)
        receiver = EvalField(ident[i], {}, nullptr, receiver);
    return EvalField(ident.back(), args, final, receiver);
}

EVal Executor::EvalField(const std::string& field_name, Args args, const EVal* final,
                         const EVal& receiver) {
    Step();
    // Missing spreads through a chain: once one map key is absent, the fields after it give
    // missing instead of an error.
    if (receiver.IsMissing()) return EVal::Missing();
    auto typ = [&] {
        return receiver.origin == Origin::kIface ? "interface {}" : receiver.v.TypeName();
    };
    // Unlike a missing receiver, a nil that is present is an error.
    if (receiver.v.IsNil()) Throwf("nil pointer evaluating {}.{}", typ(), field_name);
    bool has_args = args.size() > 1 || final;
    if (receiver.v.IsRecord()) {
        // A field the record lacks falls through to the error at the end, whereas an absent map
        // key gives a missing value.
        if (const Value* f = receiver.v.Field(field_name)) {
            if (has_args) Throwf("{} has arguments but cannot be invoked as function", field_name);
            // A nil field is tagged as an interface, so Flatten turns it into missing at the end
            // of a command, while a further field access on it fails as a nil of type interface
            // {}.
            return EVal{*f, f->IsNil() ? Origin::kIface : Origin::kPlain};
        }
    } else if (receiver.v.IsMap()) {
        if (has_args) Throwf("{} is not a method but has arguments", field_name);
        const Value* f = receiver.v.Field(field_name);
        return f ? EVal{*f, Origin::kIface} : EVal::Missing();
    }
    Throwf("can't evaluate field {} in type {}", field_name, typ());
}

EVal Executor::EvalCall(const EVal& dot, const IdentifierNode& id, const Node& node, Args args,
                        const EVal* final) {
    Args rest = args.empty() ? args : args.subspan(1);
    const std::string& name = id.ident;
    Signature sig = id.func ? kFunctionSignature : BuiltinSignature(id.builtin);
    // A piped value counts as an argument. With one fixed parameter plus variadic ones, two
    // written arguments and a piped one give num_in 3 and num_fixed 1: the first takes the fixed
    // type, the other two the variadic type.
    std::size_t num_in = rest.size() + (final ? 1 : 0);
    std::size_t num_fixed = rest.size();
    if (sig.variadic) {
        num_fixed = sig.fixed;
        if (num_in < num_fixed)
            Throwf("wrong number of args for {}: want at least {} got {}", name, sig.fixed,
                   rest.size());
    } else if (num_in != sig.fixed) {
        Throwf("wrong number of args for {}: want {} got {}", name, sig.fixed, num_in);
    }

    // Must branch off before the loops below, which evaluate every argument. The argument count
    // has already been checked.
    if (!id.func && (id.builtin == Builtin::kAnd || id.builtin == Builtin::kOr))
        return EvalAndOr(dot, id.builtin == Builtin::kOr, rest, final);

    std::vector<EVal> argv(num_in);
    std::size_t i = 0;
    for (; i < num_fixed && i < rest.size(); ++i) argv[i] = EvalArg(dot, sig.Type(i), *rest[i]);
    if (sig.variadic)
        for (; i < rest.size(); ++i) argv[i] = EvalArg(dot, sig.variadic_type, *rest[i]);
    // Both kinds of signature leave i at rest.size(), the last slot of argv.
    if (final) argv[i] = ValidateType(*final, sig.Type(num_in - 1));

    // Charged before the call, so that work on large strings counts against the limit even if the
    // call fails. Strings of 128 and 30 bytes cost 1 + 2 + 0 = 3 steps.
    std::uint64_t cost = 1;
    for (const EVal& a : argv)
        if (a.v.IsString()) cost += a.v.AsString().size() / 64;
    Step(cost);
    Result<EVal> r = id.func ? CallFunction(*id.func, argv)
                             : CallBuiltin(id.builtin, argv, limits_.max_output_bytes);
    if (!r) {
        // Evaluating the arguments moved the error position, so it is set back to the call.
        At(node);
        FailCalling(name, r.error());
    }
    // The size of the result is unknown until now, so it is charged separately; a list from slice
    // costs one step per element.
    if (r->v.IsString()) Step(r->v.AsString().size() / 64);
    if (id.builtin == Builtin::kSlice && r->v.IsList()) Step(r->v.AsList().size());
    return std::move(*r);
}

// Short-circuit: arguments past the deciding one are never evaluated.
EVal Executor::EvalAndOr(const EVal& dot, bool is_or, Args args, const EVal* final) {
    EVal v = EVal::Missing();
    for (const auto& arg : args) {
        v = EvalArg(dot, Param::kRaw, *arg);
        // or stops at the first true value, and at the first false one. "and 1 0 2" returns 0
        // without evaluating 2. If none decides, the last value is the result.
        if (IsTrue(v) == is_or) return v;
    }
    // The piped value was computed before this call, so it is merely checked, and it is used only
    // if no written argument decided.
    if (final) v = ValidateType(*final, Param::kRaw);
    return v;
}

Result<EVal> Executor::CallFunction(const Function& f, std::span<const EVal> argv) {
    std::vector<Value> values;
    values.reserve(argv.size());
    for (const EVal& a : argv) values.push_back(a.AsAny());
    // A throwing function is reported like a panicking one in Go.
    try {
        Result<Value> r = f(values);
        if (!r) return std::unexpected(r.error());
        // Tagged as an interface, so a nil result becomes missing when Flatten ends the command.
        return EVal{std::move(*r), Origin::kIface};
    } catch (const std::exception& e) {
        // Caught here, the text gets the "error calling" prefix with its position. That includes
        // std::bad_alloc from the function, which therefore does not reach the out-of-memory
        // branch of ExecuteProgram.
        return Fail(e.what());
    } catch (...) {
        return Fail("unknown exception");
    }
}

// Fits a computed value to a parameter. Without a type, or for kRaw, it passes unchanged with its
// origin; kAny rewraps the result of AsAny; kString accepts strings and converts nothing, so the
// number 5 is an error.
EVal Executor::ValidateType(const EVal& value, std::optional<Param> typ) {
    if (!typ || *typ == Param::kRaw) return value;
    if (*typ == Param::kAny) return EVal{value.AsAny()};
    if (value.IsMissing()) Throwf("invalid value; expected string");
    if (value.v.IsString()) return EVal{value.v};
    std::string got = value.v.IsNil() ? "interface {}" : value.v.TypeName();
    Throwf("wrong type for value; expected string; got {}", got);
}

EVal Executor::EvalArg(const EVal& dot, std::optional<Param> typ, const Node& n) {
    At(n);
    switch (n.type) {
        case NodeType::kDot: return ValidateType(dot, typ);
        case NodeType::kNil:
            if (typ == Param::kString) Throwf("cannot assign nil to string");
            // For an interface parameter nil is a real argument; for a raw or untyped one it is a
            // missing value. An empty typ compares unequal to each Param, so it takes the second
            // path.
            return typ == Param::kAny ? EVal{} : EVal::Missing();
        case NodeType::kField:
            return ValidateType(EvalFieldNode(dot, static_cast<const FieldNode&>(n), {}, nullptr),
                                typ);
        case NodeType::kVariable:
            return ValidateType(
                EvalVariableNode(dot, static_cast<const VariableNode&>(n), {}, nullptr), typ);
        case NodeType::kPipe:
            return ValidateType(EvalPipeline(dot, static_cast<const PipeNode*>(&n)), typ);
        case NodeType::kIdentifier: {
            const auto& id = static_cast<const IdentifierNode&>(n);
            At(id);
            // As an operand the function has no arguments of its own, so the identifier also
            // serves as the node for errors.
            return ValidateType(EvalCall(dot, id, id, {}, nullptr), typ);
        }
        case NodeType::kChain:
            return ValidateType(EvalChainNode(dot, static_cast<const ChainNode&>(n), {}, nullptr),
                                typ);
        default: break;
    }
    if (typ == Param::kString) {
        At(n);
        if (n.type == NodeType::kString) return EVal{static_cast<const StringNode&>(n).value};
        Throwf("expected string; found {}", NodeText{n});
    }
    // Literals for interface, raw and untyped parameters are handled alike, since they carry their
    // own type.
    return EvalEmptyInterface(n);
}

EVal Executor::EvalEmptyInterface(const Node& n) {
    At(n);
    switch (n.type) {
        case NodeType::kBool: return EVal{Value(static_cast<const BoolNode&>(n).value)};
        case NodeType::kNumber: return IdealConstant(static_cast<const NumberNode&>(n));
        case NodeType::kString: return EVal{static_cast<const StringNode&>(n).value};
        default: Throwf("can't handle assignment of {} to empty interface argument", NodeText{n});
    }
}

}  // namespace

Result<std::string> ExecuteProgram(const Program& prog, const std::string& name, const Value& data,
                                   const Limits& limits) {
    auto it = prog.trees.find(name);
    // Checked here because no Executor exists yet to give the error a position.
    if (it == prog.trees.end())
        return Fail(fmt::format("template: {}: {} is an incomplete or empty template", name,
                                QuoteString(name)));
    try {
        Executor exec(prog, limits);
        // Passes the map's key and not name, as the executor keeps a view of it. On failure,
        // output written so far is discarded and only the error is returned.
        return exec.Run(it->first, *it->second, data);
    } catch (const ExecFailure& f) {
        return std::unexpected(f.error);
    } catch (const std::bad_alloc&) {
        return Fail(fmt::format("template: {}: out of memory", name));
    } catch (const std::exception& ex) {
        return Fail(fmt::format("template: {}: {}", name, ex.what()));
    }
}

}  // namespace tarnholt::tmpl
