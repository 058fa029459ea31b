#include "tmpl/builtins.h"

#include <fmt/format.h>

#include "tmpl/escape.h"
#include "tmpl/fmt_go.h"
#include "tmpl/program.h"

namespace tarnholt::tmpl {
namespace {

struct BuiltinInfo {
    std::string_view name;
    Builtin id;
    Signature sig;
};

constexpr Signature kRawVariadic{1, {Param::Raw, Param::Raw}, true, Param::Raw};
constexpr Signature kRawOne{1, {Param::Raw, Param::Raw}, false, Param::Raw};
constexpr Signature kRawTwo{2, {Param::Raw, Param::Raw}, false, Param::Raw};
constexpr Signature kAnyVariadic{0, {Param::Any, Param::Any}, true, Param::Any};
constexpr Signature kFormat{1, {Param::String, Param::Any}, true, Param::Any};

constexpr BuiltinInfo kBuiltins[] = {
    {"and", Builtin::And, kRawVariadic},
    {"call", Builtin::Call, kRawVariadic},
    {"html", Builtin::Html, kAnyVariadic},
    {"index", Builtin::Index, kRawVariadic},
    {"slice", Builtin::Slice, kRawVariadic},
    {"js", Builtin::Js, kAnyVariadic},
    {"len", Builtin::Len, kRawOne},
    {"not", Builtin::Not, kRawOne},
    {"or", Builtin::Or, kRawVariadic},
    {"print", Builtin::Print, kAnyVariadic},
    {"printf", Builtin::Printf, kFormat},
    {"println", Builtin::Println, kAnyVariadic},
    {"urlquery", Builtin::UrlQuery, kAnyVariadic},
    {"eq", Builtin::Eq, kRawVariadic},
    {"ge", Builtin::Ge, kRawTwo},
    {"gt", Builtin::Gt, kRawTwo},
    {"le", Builtin::Le, kRawTwo},
    {"lt", Builtin::Lt, kRawTwo},
    {"ne", Builtin::Ne, kRawTwo},
};

const BuiltinInfo* info(Builtin b) {
    for (const auto& i : kBuiltins)
        if (i.id == b) return &i;
    return nullptr;
}

std::unexpected<Error> failf(std::string text) {
    return Fail(std::move(text));
}

// Go's reflect kinds that the comparison built-ins know.
enum class BasicKind { Invalid, Bool, Int, Float, String, Uint };

BasicKind basicKind(const EVal& e) {
    if (e.isInvalid()) return BasicKind::Invalid;
    switch (e.v.kind()) {
        case Value::Kind::Bool: return BasicKind::Bool;
        case Value::Kind::Int: return e.v.IsByte() ? BasicKind::Uint : BasicKind::Int;
        case Value::Kind::Float: return BasicKind::Float;
        case Value::Kind::String: return BasicKind::String;
        default: return BasicKind::Invalid;
    }
}

// Go's Type.Comparable; a record's fields count by the values they hold.
bool comparableType(const Value& v) {
    if (v.IsList() || v.IsMap() || v.IsFunc()) return false;
    for (const auto& field : v.AsRecordFields())
        if (!comparableType(field.second)) return false;
    return true;
}

std::string formatS(const Value& v) {
    return Sprintf("%s", std::span<const Value>(&v, 1));
}

// Go's == on two interface values of comparable type.
Result<bool> deepEqual(const Value& a, const Value& b) {
    if (a.kind() != b.kind() || a.TypeName() != b.TypeName()) return false;
    switch (a.kind()) {
        case Value::Kind::Nil: return true;
        case Value::Kind::Bool: return a.AsBool() == b.AsBool();
        case Value::Kind::Int: return a.AsInt() == b.AsInt();
        case Value::Kind::Float: return a.AsFloat() == b.AsFloat();
        case Value::Kind::String: return a.AsString() == b.AsString();
        case Value::Kind::Record: {
            const auto& fa = a.AsRecordFields();
            const auto& fb = b.AsRecordFields();
            if (fa.size() != fb.size()) return false;
            for (std::size_t i = 0; i < fa.size(); ++i) {
                auto eq = deepEqual(fa[i].second, fb[i].second);
                if (!eq || !*eq) return eq;
            }
            return true;
        }
        default: return failf("runtime error: comparing uncomparable type " + a.TypeName());
    }
}

Result<bool> eq(std::span<const EVal> args) {
    const EVal& a1 = args[0];
    if (args.size() < 2) return failf("missing argument for comparison");
    BasicKind k1 = basicKind(a1);
    for (const EVal& a : args.subspan(1)) {
        BasicKind k2 = basicKind(a);
        bool truth = false;
        if (k1 != k2) {
            if (k1 == BasicKind::Int && k2 == BasicKind::Uint) {
                truth = a1.v.AsInt() >= 0 && a1.v.AsInt() == a.v.AsInt();
            } else if (k1 == BasicKind::Uint && k2 == BasicKind::Int) {
                truth = a.v.AsInt() >= 0 && a1.v.AsInt() == a.v.AsInt();
            } else if (!a1.isInvalid() && !a.isInvalid()) {
                return failf("incompatible types for comparison");
            }
        } else {
            switch (k1) {
                case BasicKind::Bool: truth = a1.v.AsBool() == a.v.AsBool(); break;
                case BasicKind::Float: truth = a1.v.AsFloat() == a.v.AsFloat(); break;
                case BasicKind::Int:
                case BasicKind::Uint: truth = a1.v.AsInt() == a.v.AsInt(); break;
                case BasicKind::String: truth = a1.v.AsString() == a.v.AsString(); break;
                case BasicKind::Invalid:
                    if (!a1.isInvalid() && !a.isInvalid() && a1.v.kind() != a.v.kind()) {
                        return failf(fmt::format("non-comparable types {}: {}, {}: {}",
                                                 formatS(a1.v), a1.v.TypeName(), a.v.TypeName(),
                                                 FormatDefault(a.v)));
                    }
                    if (a1.isInvalid() || a.isInvalid()) {
                        truth = a1.isInvalid() == a.isInvalid();
                    } else if (!comparableType(a.v)) {
                        return failf(fmt::format("non-comparable type {}: {}", formatS(a.v),
                                                 a.v.TypeName()));
                    } else {
                        auto r = deepEqual(a1.v, a.v);
                        if (!r) return std::unexpected(r.error());
                        truth = *r;
                    }
                    break;
            }
        }
        if (truth) return true;
    }
    return false;
}

Result<bool> lt(const EVal& a1, const EVal& a2) {
    BasicKind k1 = basicKind(a1);
    if (k1 == BasicKind::Invalid) return failf("invalid type for comparison");
    BasicKind k2 = basicKind(a2);
    if (k2 == BasicKind::Invalid) return failf("invalid type for comparison");
    if (k1 != k2) {
        if (k1 == BasicKind::Int && k2 == BasicKind::Uint) return a1.v.AsInt() < a2.v.AsInt();
        if (k1 == BasicKind::Uint && k2 == BasicKind::Int)
            return a2.v.AsInt() >= 0 && a1.v.AsInt() < a2.v.AsInt();
        return failf("incompatible types for comparison");
    }
    switch (k1) {
        case BasicKind::Float: return a1.v.AsFloat() < a2.v.AsFloat();
        case BasicKind::Int:
        case BasicKind::Uint: return a1.v.AsInt() < a2.v.AsInt();
        case BasicKind::String: return a1.v.AsString() < a2.v.AsString();
        default: return failf("invalid type for comparison");
    }
}

Result<bool> le(const EVal& a1, const EVal& a2) {
    auto less = lt(a1, a2);
    if (!less || *less) return less;
    const EVal pair[2] = {a1, a2};
    return eq(pair);
}

// Go's indexArg: an integer index in [0, cap].
Result<std::int64_t> indexArg(const EVal& index, std::size_t cap) {
    if (index.isInvalid()) return failf("cannot index slice/array with nil");
    if (!index.v.IsInt()) return failf("cannot index slice/array with type " + index.v.TypeName());
    std::int64_t x = index.v.AsInt();
    if (x < 0 || static_cast<std::uint64_t>(x) > cap)
        return failf(fmt::format("index out of range: {}", x));
    return x;
}

Result<EVal> index(std::span<const EVal> args) {
    EVal item = args[0];
    if (item.isInvalid()) return failf("index of untyped nil");
    for (const EVal& idx : args.subspan(1)) {
        if (item.isInvalid()) return failf("index of nil pointer");
        const Value& v = item.v;
        if (v.IsList() || v.IsString()) {
            std::size_t len = v.IsList() ? v.AsList().size() : v.AsString().size();
            auto x = indexArg(idx, len);
            if (!x) return std::unexpected(x.error());
            auto i = static_cast<std::size_t>(*x);
            if (i == len)
                return failf(v.IsList() ? "reflect: slice index out of range"
                                        : "reflect: string index out of range");
            item = v.IsList() ? EVal{v.AsList()[i], Origin::Iface}
                              : EVal{Value::Byte(static_cast<std::uint8_t>(v.AsString()[i])),
                                     Origin::Plain};
        } else if (v.IsMap()) {
            if (idx.isInvalid()) return failf("value is nil; should be of type string");
            if (!idx.v.IsString())
                return failf("value has type " + idx.v.TypeName() + "; should be string");
            const Value* found = v.Field(idx.v.AsString());
            item = EVal{found ? *found : Value(), Origin::Iface};
        } else {
            return failf("can't index item of type " + v.TypeName());
        }
    }
    return item;
}

Result<EVal> slice(std::span<const EVal> args) {
    const EVal& item = args[0];
    if (item.isInvalid()) return failf("slice of untyped nil");
    auto indexes = args.subspan(1);
    if (indexes.size() > 3) return failf(fmt::format("too many slice indexes: {}", indexes.size()));
    std::size_t len;
    if (item.v.IsString()) {
        if (indexes.size() == 3) return failf("cannot 3-index slice a string");
        len = item.v.AsString().size();
    } else if (item.v.IsList()) {
        len = item.v.AsList().size();
    } else {
        return failf("can't slice item of type " + item.v.TypeName());
    }
    std::int64_t idx[3] = {0, static_cast<std::int64_t>(len), 0};
    for (std::size_t i = 0; i < indexes.size(); ++i) {
        // Unlike index, slice takes its indexes as they come: one read from a
        // map or list is still in its interface{} slot.
        if (indexes[i].origin == Origin::Iface)
            return failf("cannot index slice/array with type interface {}");
        auto x = indexArg(indexes[i], len);
        if (!x) return std::unexpected(x.error());
        idx[i] = *x;
    }
    if (idx[0] > idx[1]) return failf(fmt::format("invalid slice index: {} > {}", idx[0], idx[1]));
    if (indexes.size() == 3 && idx[1] > idx[2])
        return failf(fmt::format("invalid slice index: {} > {}", idx[1], idx[2]));
    auto from = static_cast<std::size_t>(idx[0]), to = static_cast<std::size_t>(idx[1]);
    if (item.v.IsString()) return EVal{Value(item.v.AsString().substr(from, to - from))};
    const List& list = item.v.AsList();
    return EVal{Value(List(list.begin() + static_cast<std::ptrdiff_t>(from),
                           list.begin() + static_cast<std::ptrdiff_t>(to)))};
}

Result<EVal> length(const EVal& item) {
    if (item.isMissing()) return failf("reflect: call of reflect.Value.Type on zero Value");
    if (item.v.IsNil()) return failf("len of nil pointer");
    const Value& v = item.v;
    if (v.IsString()) return EVal{Value(static_cast<std::int64_t>(v.AsString().size()))};
    if (v.IsList()) return EVal{Value(static_cast<std::int64_t>(v.AsList().size()))};
    if (v.IsMap()) return EVal{Value(static_cast<std::int64_t>(v.AsMap().size()))};
    return failf("len of type " + v.TypeName());
}

Result<EVal> call(std::span<const EVal> args) {
    const EVal& fn = args[0];
    if (fn.isInvalid()) return failf("call of nil");
    const Function* f = fn.v.AsFunc();
    if (!f) return failf("non-function of type " + fn.v.TypeName());
    std::vector<Value> argv;
    argv.reserve(args.size() - 1);
    for (const EVal& a : args.subspan(1)) argv.push_back(a.asAny());
    Result<Value> r = (*f)(argv);
    if (!r) return std::unexpected(r.error());
    return EVal{std::move(*r), Origin::Iface};
}

// Go's evalArgs for html, js and urlquery: one string as it is, else Sprint.
std::string escaperInput(std::span<const EVal> args) {
    if (args.size() == 1 && args[0].v.IsString()) return args[0].v.AsString();
    std::vector<Value> values;
    values.reserve(args.size());
    for (const EVal& a : args) values.push_back(a.v.IsNil() ? Value("<no value>") : a.v);
    return Sprint(values);
}

std::vector<Value> anyArgs(std::span<const EVal> args) {
    std::vector<Value> out;
    out.reserve(args.size());
    for (const EVal& a : args) out.push_back(a.asAny());
    return out;
}

Result<EVal> boolResult(Result<bool> r) {
    if (!r) return std::unexpected(r.error());
    return EVal{Value(*r)};
}

}  // namespace

Builtin LookupBuiltin(std::string_view name) {
    for (const auto& i : kBuiltins)
        if (i.name == name) return i.id;
    return Builtin::None;
}

std::string_view BuiltinName(Builtin b) {
    const BuiltinInfo* i = info(b);
    return i ? i->name : std::string_view();
}

Signature BuiltinSignature(Builtin b) {
    const BuiltinInfo* i = info(b);
    return i ? i->sig : kFunctionSignature;
}

Result<EVal> CallBuiltin(Builtin b, std::span<const EVal> args, std::size_t maxBytes) {
    auto text = [&](std::string s) -> Result<EVal> {
        if (s.size() > maxBytes) return failf(fmt::format("result exceeds {} bytes", maxBytes));
        return EVal{Value(std::move(s))};
    };
    switch (b) {
        case Builtin::Not: return EVal{Value(!IsTrue(args[0]))};
        case Builtin::Len: return length(args[0]);
        case Builtin::Index: return index(args);
        case Builtin::Slice: return slice(args);
        case Builtin::Call: return call(args);
        case Builtin::Eq: return boolResult(eq(args));
        case Builtin::Ne: {
            auto r = eq(args);
            if (!r) return std::unexpected(r.error());
            return EVal{Value(!*r)};
        }
        case Builtin::Lt: return boolResult(lt(args[0], args[1]));
        case Builtin::Le: return boolResult(le(args[0], args[1]));
        case Builtin::Gt: {
            auto r = le(args[0], args[1]);
            if (!r) return std::unexpected(r.error());
            return EVal{Value(!*r)};
        }
        case Builtin::Ge: {
            auto r = lt(args[0], args[1]);
            if (!r) return std::unexpected(r.error());
            return EVal{Value(!*r)};
        }
        case Builtin::Html: return text(HtmlEscape(escaperInput(args)));
        case Builtin::Js: return text(JsEscape(escaperInput(args)));
        case Builtin::UrlQuery: return text(UrlQueryEscape(escaperInput(args)));
        case Builtin::Print: return text(Sprint(anyArgs(args), maxBytes));
        case Builtin::Println: return text(Sprintln(anyArgs(args), maxBytes));
        case Builtin::Printf:
            return text(Sprintf(args[0].v.AsString(), anyArgs(args.subspan(1)), maxBytes));
        case Builtin::And:
        case Builtin::Or:
        case Builtin::None: break;
    }
    return failf("not a function");
}

}  // namespace tarnholt::tmpl
