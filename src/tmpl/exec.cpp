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

struct ExecFailure {
    Error error;
};

enum class Flow { Next, Break, Continue };

using Args = std::span<const NodePtr>;

// An interface{} result reaching the end of a command is taken out of its slot.
EVal flatten(EVal v) {
    if (v.origin == Origin::Iface) v.origin = v.v.IsNil() ? Origin::Missing : Origin::Plain;
    return v;
}

class Executor {
public:
    Executor(const Program& prog, const Limits& limits) : prog_(prog), limits_(limits) {}

    std::string run(const std::string& name, const ListNode& root, const Value& data) {
        EVal dot = data.IsNil() ? EVal::Missing() : EVal{data};
        tmplName_ = name;
        vars_.push_back({"$", dot});
        walk(dot, root);
        return std::move(out_);
    }

private:
    struct Var {
        std::string_view name;
        EVal value;
    };

    // Counts one level of nesting for as long as it lives.
    class Nest {
    public:
        explicit Nest(Executor& e) : e_(e) {
            if (++e_.nesting_ > 2 * e_.limits_.maxDepth + 2)
                e_.errorf("exceeded maximum nesting depth ({})", e_.limits_.maxDepth);
        }
        ~Nest() { --e_.nesting_; }
        Nest(const Nest&) = delete;
        Nest& operator=(const Nest&) = delete;

    private:
        Executor& e_;
    };

    [[noreturn]] void fail(Error e) { throw ExecFailure{std::move(e)}; }
    // An error returned by a function keeps it as the cause.
    [[noreturn, gnu::noinline]] void failCalling(std::string_view name, const Error& cause) {
        fail(Error::Wrap(
            fmt::format("{}error calling {}: {}", errorPrefix(), name, cause.message()), cause));
    }

    std::string errorPrefix() const {
        if (!node_) return fmt::format("template: {}: ", tmplName_);
        std::size_t pos = node_->pos;
        std::string_view before = std::string_view(prog_.text).substr(0, pos);
        std::size_t nl = before.rfind('\n');
        std::size_t col = nl == std::string_view::npos ? pos : pos - (nl + 1);
        std::size_t line = 1;
        for (char c : before) line += c == '\n';
        return fmt::format("template: {}:{}:{}: executing {} at <{}>: ", prog_.name, line, col,
                           QuoteString(tmplName_), NodeString(*node_));
    }

    // Formatting happens here, out of line, to keep the recursive evaluation frames small.
    template <class... Args>
    [[noreturn, gnu::noinline]] void errorf(fmt::format_string<Args...> format, Args&&... args) {
        fail(Error(errorPrefix() + fmt::format(format, std::forward<Args>(args)...)));
    }

    void at(const Node& n) { node_ = &n; }

    void step(std::uint64_t n = 1) {
        steps_ += n;
        if (steps_ > limits_.maxSteps) errorf("evaluation exceeds {} steps", limits_.maxSteps);
    }

    void write(std::string_view s) {
        if (out_.size() + s.size() > limits_.maxOutputBytes)
            fail(Errorf("template: {}: output exceeds {} bytes", prog_.name,
                        limits_.maxOutputBytes));
        step(s.size() / 64);
        out_ += s;
    }

    std::size_t outputRoom() const { return limits_.maxOutputBytes - out_.size(); }

    // Variables.
    void push(std::string_view name, const EVal& v) { vars_.push_back({name, v}); }
    void setVar(std::string_view name, const EVal& v) {
        for (auto it = vars_.rbegin(); it != vars_.rend(); ++it) {
            if (it->name == name) {
                it->value = v;
                return;
            }
        }
        errorf("undefined variable: {}", name);
    }
    EVal varValue(std::string_view name) {
        for (auto it = vars_.rbegin(); it != vars_.rend(); ++it)
            if (it->name == name) return it->value;
        errorf("undefined variable: {}", name);
    }

    Flow walk(const EVal& dot, const Node& n);
    [[gnu::noinline]] void walkAction(const EVal& dot, const ActionNode& a);
    Flow walkIfOrWith(NodeType type, const EVal& dot, const BranchNode& b);
    Flow walkRange(const EVal& dot, const BranchNode& r);
    void walkTemplate(const EVal& dot, const TemplateNode& t);
    [[gnu::noinline]] void printValue(const Node& n, const EVal& v);

    EVal evalPipeline(const EVal& dot, const PipeNode* pipe);
    EVal evalCommand(const EVal& dot, const CommandNode& cmd, const EVal* final);
    EVal evalFieldNode(const EVal& dot, const FieldNode& field, Args args, const EVal* final);
    EVal evalChainNode(const EVal& dot, const ChainNode& chain, Args args, const EVal* final);
    EVal evalVariableNode(const EVal& dot, const VariableNode& v, Args args, const EVal* final);
    EVal evalFieldChain(const EVal& dot, EVal receiver, const std::vector<std::string>& ident,
                        std::size_t first, Args args, const EVal* final);
    EVal evalField(const std::string& fieldName, Args args, const EVal* final,
                   const EVal& receiver);
    EVal evalCall(const EVal& dot, const IdentifierNode& id, const Node& node, Args args,
                  const EVal* final);
    EVal evalArg(const EVal& dot, std::optional<Param> typ, const Node& n);
    EVal validateType(const EVal& value, std::optional<Param> typ);
    EVal evalEmptyInterface(const Node& n);
    EVal idealConstant(const NumberNode& n);
    void notAFunction(Args args, const EVal* final) {
        if (args.size() > 1 || final)
            errorf("can't give argument to non-function {}", NodeText{*args[0]});
    }
    EVal evalAndOr(const EVal& dot, bool isOr, Args args, const EVal* final);
    [[gnu::noinline]] Result<EVal> callFunction(const Function& f, std::span<const EVal> argv);

    const Program& prog_;
    const Limits& limits_;
    std::string out_;
    const Node* node_ = nullptr;
    std::string_view tmplName_;
    std::vector<Var> vars_;
    int templateDepth_ = 0;
    int nesting_ = 0;
    std::uint64_t steps_ = 0;
};

Flow Executor::walk(const EVal& dot, const Node& n) {
    at(n);
    step();
    switch (n.type) {
        case NodeType::Action:
            walkAction(dot, static_cast<const ActionNode&>(n));
            return Flow::Next;
        case NodeType::Break: return Flow::Break;
        case NodeType::Continue: return Flow::Continue;
        case NodeType::If:
        case NodeType::With: return walkIfOrWith(n.type, dot, static_cast<const BranchNode&>(n));
        case NodeType::List:
            for (const auto& child : static_cast<const ListNode&>(n).nodes) {
                Flow f = walk(dot, *child);
                if (f != Flow::Next) return f;
            }
            return Flow::Next;
        case NodeType::Range: return walkRange(dot, static_cast<const BranchNode&>(n));
        case NodeType::Template:
            walkTemplate(dot, static_cast<const TemplateNode&>(n));
            return Flow::Next;
        case NodeType::Text: write(static_cast<const TextNode&>(n).text); return Flow::Next;
        default: errorf("unknown node: {}", NodeText{n});
    }
}

void Executor::walkAction(const EVal& dot, const ActionNode& a) {
    // Declared variables persist until the enclosing {{end}}; a declaration prints nothing.
    EVal val = evalPipeline(dot, a.pipe.get());
    if (a.pipe->decl.empty()) printValue(a, val);
}

Flow Executor::walkIfOrWith(NodeType type, const EVal& dot, const BranchNode& b) {
    Nest nest(*this);
    std::size_t mark = vars_.size();
    EVal val = evalPipeline(dot, b.pipe.get());
    Flow f = Flow::Next;
    if (IsTrue(val)) {
        f = walk(type == NodeType::With ? val : dot, *b.list);
    } else if (b.elseList) {
        f = walk(dot, *b.elseList);
    }
    vars_.resize(mark);
    return f;
}

Flow Executor::walkRange(const EVal& dot, const BranchNode& r) {
    at(r);
    Nest nest(*this);
    std::size_t outerMark = vars_.size();
    EVal val = evalPipeline(dot, r.pipe.get());
    std::size_t mark = vars_.size();
    std::size_t decls = r.pipe->decl.size();
    // Returns false when the body breaks out of the loop.
    auto oneIteration = [&](const EVal& index, const EVal& elem) {
        step();
        if (decls > 0) vars_[vars_.size() - 1].value = elem;
        if (decls > 1) vars_[vars_.size() - 2].value = index;
        Flow f = walk(elem, *r.list);
        vars_.resize(mark);
        return f != Flow::Break;
    };
    bool ranOver = false;
    if (val.v.IsList() && !val.isMissing()) {
        const List& list = val.v.AsList();
        ranOver = !list.empty();
        for (std::size_t i = 0; i < list.size(); ++i)
            if (!oneIteration(EVal{Value(static_cast<std::int64_t>(i))},
                              EVal{list[i], Origin::Iface}))
                break;
    } else if (val.v.IsMap() && !val.isMissing()) {
        const Map& map = val.v.AsMap();
        ranOver = !map.empty();
        for (const auto& [key, elem] : map)
            if (!oneIteration(EVal{Value(key)}, EVal{elem, Origin::Iface})) break;
    } else if (!val.isInvalid()) {
        errorf("range can't iterate over {}", FormatDefault(val.v));
    }
    Flow f = Flow::Next;
    if (!ranOver && r.elseList) {
        f = walk(dot, *r.elseList);
        if (f == Flow::Break) f = Flow::Next;  // Go's range swallows a break from its else part
    }
    vars_.resize(outerMark);
    return f;
}

void Executor::walkTemplate(const EVal& dot, const TemplateNode& t) {
    at(t);
    auto it = prog_.trees.find(t.name);
    if (it == prog_.trees.end()) errorf("template {} not defined", Quoted{t.name});
    if (templateDepth_ >= limits_.maxDepth)
        errorf("exceeded maximum template depth ({})", limits_.maxDepth);
    EVal newDot = evalPipeline(dot, t.pipe.get());
    Nest nest(*this);
    // No dynamic scoping: the called template sees only $ (its dot).
    std::vector<Var> saved;
    saved.swap(vars_);
    vars_.push_back({"$", newDot});
    std::string_view savedName = tmplName_;
    tmplName_ = it->first;
    ++templateDepth_;
    walk(newDot, *it->second);
    --templateDepth_;
    tmplName_ = savedName;
    vars_.swap(saved);
}

void Executor::printValue(const Node& n, const EVal& v) {
    at(n);
    if (v.isInvalid()) {
        write("<no value>");
        return;
    }
    if (v.v.IsFunc()) errorf("can't print {} of type {}", NodeText{n}, v.v.TypeName());
    std::string s = Sprint(std::span<const Value>(&v.v, 1), outputRoom());
    write(s);
}

EVal Executor::evalPipeline(const EVal& dot, const PipeNode* pipe) {
    if (!pipe) return EVal::Missing();
    at(*pipe);
    Nest nest(*this);
    EVal value = EVal::Missing();
    bool first = true;
    for (const auto& cmd : pipe->cmds) {
        value = flatten(evalCommand(dot, *cmd, first ? nullptr : &value));
        first = false;
    }
    for (const auto& var : pipe->decl) {
        if (pipe->isAssign) {
            setVar(var->ident[0], value);
        } else {
            push(var->ident[0], value);
        }
    }
    return value;
}

EVal Executor::evalCommand(const EVal& dot, const CommandNode& cmd, const EVal* final) {
    step();
    const Node& first = *cmd.args[0];
    switch (first.type) {
        case NodeType::Field:
            return evalFieldNode(dot, static_cast<const FieldNode&>(first), cmd.args, final);
        case NodeType::Chain:
            return evalChainNode(dot, static_cast<const ChainNode&>(first), cmd.args, final);
        case NodeType::Identifier: {
            const auto& id = static_cast<const IdentifierNode&>(first);
            at(id);
            return evalCall(dot, id, cmd, cmd.args, final);
        }
        case NodeType::Pipe:
            notAFunction(cmd.args, final);
            return evalPipeline(dot, static_cast<const PipeNode*>(&first));
        case NodeType::Variable:
            return evalVariableNode(dot, static_cast<const VariableNode&>(first), cmd.args, final);
        default: break;
    }
    at(first);
    notAFunction(cmd.args, final);
    switch (first.type) {
        case NodeType::Bool: return EVal{Value(static_cast<const BoolNode&>(first).value)};
        case NodeType::Dot: return dot;
        case NodeType::Nil: errorf("nil is not a command");
        case NodeType::Number: return idealConstant(static_cast<const NumberNode&>(first));
        case NodeType::String: return EVal{static_cast<const StringNode&>(first).value};
        default: errorf("can't evaluate command {}", NodeText{first, true});
    }
}

EVal Executor::idealConstant(const NumberNode& n) {
    at(n);
    const std::string& t = n.text;
    bool hexInt = t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X') &&
                  t.find_first_of("pP") == std::string::npos;
    bool runeInt = !t.empty() && t[0] == '\'';
    if (n.isFloat && !hexInt && !runeInt && t.find_first_of(".eEpP") != std::string::npos)
        return EVal{Value(n.f)};
    if (n.isInt) return EVal{Value(n.i)};
    if (n.isUint) errorf("{} overflows int", t);
    return EVal::Missing();
}

EVal Executor::evalFieldNode(const EVal& dot, const FieldNode& field, Args args,
                             const EVal* final) {
    at(field);
    return evalFieldChain(dot, dot, field.ident, 0, args, final);
}

EVal Executor::evalChainNode(const EVal& dot, const ChainNode& chain, Args args,
                             const EVal* final) {
    at(chain);
    if (chain.node->type == NodeType::Nil)
        errorf("indirection through explicit nil in {}", NodeText{chain});
    EVal pipe = evalArg(dot, std::nullopt, *chain.node);
    return evalFieldChain(dot, pipe, chain.fields, 0, args, final);
}

EVal Executor::evalVariableNode(const EVal& dot, const VariableNode& v, Args args,
                                const EVal* final) {
    at(v);
    EVal value = varValue(v.ident[0]);
    if (v.ident.size() == 1) {
        notAFunction(args, final);
        return value;
    }
    return evalFieldChain(dot, value, v.ident, 1, args, final);
}

EVal Executor::evalFieldChain(const EVal&, EVal receiver, const std::vector<std::string>& ident,
                              std::size_t first, Args args, const EVal* final) {
    for (std::size_t i = first; i + 1 < ident.size(); ++i)
        receiver = evalField(ident[i], {}, nullptr, receiver);
    return evalField(ident.back(), args, final, receiver);
}

EVal Executor::evalField(const std::string& fieldName, Args args, const EVal* final,
                         const EVal& receiver) {
    step();
    if (receiver.isMissing()) return EVal::Missing();
    auto typ = [&] {
        return receiver.origin == Origin::Iface ? "interface {}" : receiver.v.TypeName();
    };
    if (receiver.v.IsNil()) errorf("nil pointer evaluating {}.{}", typ(), fieldName);
    bool hasArgs = args.size() > 1 || final;
    if (receiver.v.IsRecord()) {
        if (const Value* f = receiver.v.Field(fieldName)) {
            if (hasArgs) errorf("{} has arguments but cannot be invoked as function", fieldName);
            return EVal{*f, f->IsNil() ? Origin::Iface : Origin::Plain};
        }
    } else if (receiver.v.IsMap()) {
        if (hasArgs) errorf("{} is not a method but has arguments", fieldName);
        const Value* f = receiver.v.Field(fieldName);
        return f ? EVal{*f, Origin::Iface} : EVal::Missing();
    }
    errorf("can't evaluate field {} in type {}", fieldName, typ());
}

EVal Executor::evalCall(const EVal& dot, const IdentifierNode& id, const Node& node, Args args,
                        const EVal* final) {
    Args rest = args.empty() ? args : args.subspan(1);
    const std::string& name = id.ident;
    Signature sig = id.func ? kFunctionSignature : BuiltinSignature(id.builtin);
    std::size_t numIn = rest.size() + (final ? 1 : 0);
    std::size_t numFixed = rest.size();
    if (sig.variadic) {
        numFixed = sig.fixed;
        if (numIn < numFixed)
            errorf("wrong number of args for {}: want at least {} got {}", name, sig.fixed,
                   rest.size());
    } else if (numIn != sig.fixed) {
        errorf("wrong number of args for {}: want {} got {}", name, sig.fixed, numIn);
    }

    if (!id.func && (id.builtin == Builtin::And || id.builtin == Builtin::Or))
        return evalAndOr(dot, id.builtin == Builtin::Or, rest, final);

    std::vector<EVal> argv(numIn);
    std::size_t i = 0;
    for (; i < numFixed && i < rest.size(); ++i) argv[i] = evalArg(dot, sig.type(i), *rest[i]);
    if (sig.variadic)
        for (; i < rest.size(); ++i) argv[i] = evalArg(dot, sig.variadicType, *rest[i]);
    if (final) argv[i] = validateType(*final, sig.type(numIn - 1));

    std::uint64_t cost = 1;
    for (const EVal& a : argv)
        if (a.v.IsString()) cost += a.v.AsString().size() / 64;
    step(cost);
    Result<EVal> r = id.func ? callFunction(*id.func, argv)
                             : CallBuiltin(id.builtin, argv, limits_.maxOutputBytes);
    if (!r) {
        at(node);
        failCalling(name, r.error());
    }
    if (r->v.IsString()) step(r->v.AsString().size() / 64);
    if (id.builtin == Builtin::Slice && r->v.IsList()) step(r->v.AsList().size());
    return std::move(*r);
}

// Short-circuit: arguments past the deciding one are never evaluated.
EVal Executor::evalAndOr(const EVal& dot, bool isOr, Args args, const EVal* final) {
    EVal v = EVal::Missing();
    for (const auto& arg : args) {
        v = evalArg(dot, Param::Raw, *arg);
        if (IsTrue(v) == isOr) return v;
    }
    if (final) v = validateType(*final, Param::Raw);
    return v;
}

Result<EVal> Executor::callFunction(const Function& f, std::span<const EVal> argv) {
    std::vector<Value> values;
    values.reserve(argv.size());
    for (const EVal& a : argv) values.push_back(a.asAny());
    // A throwing function is reported like a panicking one in Go.
    try {
        Result<Value> r = f(values);
        if (!r) return std::unexpected(r.error());
        return EVal{std::move(*r), Origin::Iface};
    } catch (const std::exception& e) {
        return Fail(e.what());
    } catch (...) {
        return Fail("unknown exception");
    }
}

EVal Executor::validateType(const EVal& value, std::optional<Param> typ) {
    if (!typ || *typ == Param::Raw) return value;
    if (*typ == Param::Any) return EVal{value.asAny()};
    if (value.isMissing()) errorf("invalid value; expected string");
    if (value.v.IsString()) return EVal{value.v};
    std::string got = value.v.IsNil() ? "interface {}" : value.v.TypeName();
    errorf("wrong type for value; expected string; got {}", got);
}

EVal Executor::evalArg(const EVal& dot, std::optional<Param> typ, const Node& n) {
    at(n);
    switch (n.type) {
        case NodeType::Dot: return validateType(dot, typ);
        case NodeType::Nil:
            if (typ == Param::String) errorf("cannot assign nil to string");
            return typ == Param::Any ? EVal{} : EVal::Missing();
        case NodeType::Field:
            return validateType(evalFieldNode(dot, static_cast<const FieldNode&>(n), {}, nullptr),
                                typ);
        case NodeType::Variable:
            return validateType(
                evalVariableNode(dot, static_cast<const VariableNode&>(n), {}, nullptr), typ);
        case NodeType::Pipe:
            return validateType(evalPipeline(dot, static_cast<const PipeNode*>(&n)), typ);
        case NodeType::Identifier: {
            const auto& id = static_cast<const IdentifierNode&>(n);
            at(id);
            return validateType(evalCall(dot, id, id, {}, nullptr), typ);
        }
        case NodeType::Chain:
            return validateType(evalChainNode(dot, static_cast<const ChainNode&>(n), {}, nullptr),
                                typ);
        default: break;
    }
    if (typ == Param::String) {
        at(n);
        if (n.type == NodeType::String) return EVal{static_cast<const StringNode&>(n).value};
        errorf("expected string; found {}", NodeText{n});
    }
    return evalEmptyInterface(n);
}

EVal Executor::evalEmptyInterface(const Node& n) {
    at(n);
    switch (n.type) {
        case NodeType::Bool: return EVal{Value(static_cast<const BoolNode&>(n).value)};
        case NodeType::Number: return idealConstant(static_cast<const NumberNode&>(n));
        case NodeType::String: return EVal{static_cast<const StringNode&>(n).value};
        default: errorf("can't handle assignment of {} to empty interface argument", NodeText{n});
    }
}

}  // namespace

Result<std::string> ExecuteProgram(const Program& prog, const std::string& name, const Value& data,
                                   const Limits& limits) {
    auto it = prog.trees.find(name);
    if (it == prog.trees.end())
        return Fail(fmt::format("template: {}: {} is an incomplete or empty template", name,
                                QuoteString(name)));
    try {
        Executor exec(prog, limits);
        return exec.run(it->first, *it->second, data);
    } catch (const ExecFailure& f) {
        return std::unexpected(f.error);
    } catch (const std::bad_alloc&) {
        return Fail(fmt::format("template: {}: out of memory", name));
    } catch (const std::exception& ex) {
        return Fail(fmt::format("template: {}: {}", name, ex.what()));
    }
}

}  // namespace tarnholt::tmpl
