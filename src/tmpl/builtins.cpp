/*
 * Carries out the template language's built-in functions with the behaviour of Go's text/template,
 * reporting errors as values. A name is looked up in kBuiltins for its id and signature, and
 * CallBuiltin then runs the id on arguments that are already evaluated. The argument count must
 * have been checked against the signature by then, as the handlers read args[0] unasked. Eq and Lt
 * hold the comparison rules, and the other four comparisons are derived from them. Functions that
 * produce text share one size limit.
 */
#include "tmpl/builtins.h"

#include <fmt/format.h>

#include "tmpl/escape.h"
#include "tmpl/fmt_go.h"
#include "tmpl/program.h"

namespace tarnholt::tmpl {
namespace {

// One row of the table that serves all three lookups: name to id, id to name and id to signature.
struct BuiltinInfo {
    std::string_view name;
    Builtin id;
    Signature sig;
};

// The leading number is how many arguments must be given; the flag allows more after them.
constexpr Signature kRawVariadic{1, {Param::kRaw, Param::kRaw}, true, Param::kRaw};
constexpr Signature kRawOne{1, {Param::kRaw, Param::kRaw}, false, Param::kRaw};
// Two exactly, which is what lets CallBuiltin read args[1] for the ordering functions.
constexpr Signature kRawTwo{2, {Param::kRaw, Param::kRaw}, false, Param::kRaw};
constexpr Signature kAnyVariadic{0, {Param::kAny, Param::kAny}, true, Param::kAny};
// The first argument is the format and has to be a string, since CallBuiltin takes it with
// AsString without a test.
constexpr Signature kFormat{1, {Param::kString, Param::kAny}, true, Param::kAny};

constexpr BuiltinInfo kBuiltins[] = {
    {"and", Builtin::kAnd, kRawVariadic},
    {"call", Builtin::kCall, kRawVariadic},
    {"html", Builtin::kHtml, kAnyVariadic},
    {"index", Builtin::kIndex, kRawVariadic},
    {"slice", Builtin::kSlice, kRawVariadic},
    {"js", Builtin::kJs, kAnyVariadic},
    {"len", Builtin::kLen, kRawOne},
    {"not", Builtin::kNot, kRawOne},
    {"or", Builtin::kOr, kRawVariadic},
    {"print", Builtin::kPrint, kAnyVariadic},
    {"printf", Builtin::kPrintf, kFormat},
    {"println", Builtin::kPrintln, kAnyVariadic},
    {"urlquery", Builtin::kUrlQuery, kAnyVariadic},
    {"eq", Builtin::kEq, kRawVariadic},
    {"ge", Builtin::kGe, kRawTwo},
    {"gt", Builtin::kGt, kRawTwo},
    {"le", Builtin::kLe, kRawTwo},
    {"lt", Builtin::kLt, kRawTwo},
    {"ne", Builtin::kNe, kRawTwo},
};

// Gives null for an id without a row, such as kNone, so callers need a fallback.
const BuiltinInfo* Info(Builtin b) {
    for (const auto& i : kBuiltins)
        if (i.id == b) return &i;
    return nullptr;
}

std::unexpected<Error> Failf(std::string text) {
    return Fail(std::move(text));
}

// Go's reflect kinds that the comparison built-ins know.
enum class BasicKind { kInvalid, kBool, kInt, kFloat, kString, kUint };

// kInvalid covers two cases: no value at all, and a value without a basic kind, such as a list,
// map or record. Eq tells them apart with IsInvalid; Lt refuses both.
BasicKind BasicKindOf(const EVal& e) {
    if (e.IsInvalid()) return BasicKind::kInvalid;
    switch (e.v.GetKind()) {
        case Value::Kind::kBool: return BasicKind::kBool;
        // A byte counts as unsigned, like Go's uint8. It is what indexing a string yields, so
        // comparing it with a plain integer takes the mixed branches of Eq and Lt.
        case Value::Kind::kInt: return e.v.IsByte() ? BasicKind::kUint : BasicKind::kInt;
        case Value::Kind::kFloat: return BasicKind::kFloat;
        case Value::Kind::kString: return BasicKind::kString;
        default: return BasicKind::kInvalid;
    }
}

// Go's Type.Comparable; a record's fields count by the values they hold.
bool ComparableType(const Value& v) {
    if (v.IsList() || v.IsMap() || v.IsFunc()) return false;
    // One list, map or function at any depth makes the whole record uncomparable.
    for (const auto& field : v.AsRecordFields())
        if (!ComparableType(field.second)) return false;
    return true;
}

std::string FormatS(const Value& v) {
    return Sprintf("%s", std::span<const Value>(&v, 1));
}

// Go's == on two interface values of comparable type.
Result<bool> DeepEqual(const Value& a, const Value& b) {
    // Different types are unequal and not an error, as with Go's interface values.
    if (a.GetKind() != b.GetKind() || a.TypeName() != b.TypeName()) return false;
    switch (a.GetKind()) {
        case Value::Kind::kNil: return true;
        case Value::Kind::kBool: return a.AsBool() == b.AsBool();
        case Value::Kind::kInt: return a.AsInt() == b.AsInt();
        case Value::Kind::kFloat: return a.AsFloat() == b.AsFloat();
        case Value::Kind::kString: return a.AsString() == b.AsString();
        case Value::Kind::kRecord: {
            const auto& fa = a.AsRecordFields();
            const auto& fb = b.AsRecordFields();
            if (fa.size() != fb.size()) return false;
            // Fields are matched by position and their names are not looked at; the type names
            // have already been found equal.
            for (std::size_t i = 0; i < fa.size(); ++i) {
                auto eq = DeepEqual(fa[i].second, fb[i].second);
                // Stops at the first difference or error, so an uncomparable field after a
                // difference goes unnoticed.
                if (!eq || !*eq) return eq;
            }
            return true;
        }
        default: return Failf("runtime error: comparing uncomparable type " + a.TypeName());
    }
}

// True when the first argument equals any of the others. It stops at the first match, so `eq 1 1
// "a"` is true, while `eq 1 "a" 1` fails on the string before it gets to the match.
Result<bool> Eq(std::span<const EVal> args) {
    const EVal& a1 = args[0];
    if (args.size() < 2) return Failf("missing argument for comparison");
    BasicKind k1 = BasicKindOf(a1);
    for (const EVal& a : args.subspan(1)) {
        BasicKind k2 = BasicKindOf(a);
        bool truth = false;
        if (k1 != k2) {
            // A signed and an unsigned integer can be equal only when the signed one is not
            // negative: 97 equals the byte 97, and -1 equals no byte.
            if (k1 == BasicKind::kInt && k2 == BasicKind::kUint) {
                truth = a1.v.AsInt() >= 0 && a1.v.AsInt() == a.v.AsInt();
            } else if (k1 == BasicKind::kUint && k2 == BasicKind::kInt) {
                // The same rule with the sides exchanged, so the sign test moves to the later
                // argument.
                truth = a.v.AsInt() >= 0 && a1.v.AsInt() == a.v.AsInt();
            } else if (!a1.IsInvalid() && !a.IsInvalid()) {
                return Failf("incompatible types for comparison");
            }
        } else {
            switch (k1) {
                case BasicKind::kBool: truth = a1.v.AsBool() == a.v.AsBool(); break;
                case BasicKind::kFloat: truth = a1.v.AsFloat() == a.v.AsFloat(); break;
                case BasicKind::kInt:
                case BasicKind::kUint: truth = a1.v.AsInt() == a.v.AsInt(); break;
                case BasicKind::kString: truth = a1.v.AsString() == a.v.AsString(); break;
                case BasicKind::kInvalid:
                    // Both are present but neither is of a basic kind, for example a list against
                    // a map.
                    if (!a1.IsInvalid() && !a.IsInvalid() && a1.v.GetKind() != a.v.GetKind()) {
                        return Failf(fmt::format("non-comparable types {}: {}, {}: {}",
                                                 FormatS(a1.v), a1.v.TypeName(), a.v.TypeName(),
                                                 FormatDefault(a.v)));
                    }
                    // Two missing values are equal; a missing one and a present one are not.
                    if (a1.IsInvalid() || a.IsInvalid()) {
                        truth = a1.IsInvalid() == a.IsInvalid();
                    } else if (!ComparableType(a.v)) {
                        return Failf(fmt::format("non-comparable type {}: {}", FormatS(a.v),
                                                 a.v.TypeName()));
                    } else {
                        auto r = DeepEqual(a1.v, a.v);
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

// Orders integers, floats and strings. Two booleans have a basic kind but no order, so they pass
// the first checks and fail in the last switch.
Result<bool> Lt(const EVal& a1, const EVal& a2) {
    BasicKind k1 = BasicKindOf(a1);
    if (k1 == BasicKind::kInvalid) return Failf("invalid type for comparison");
    BasicKind k2 = BasicKindOf(a2);
    if (k2 == BasicKind::kInvalid) return Failf("invalid type for comparison");
    if (k1 != k2) {
        // No sign test is needed here: a negative integer is below every byte, and the plain
        // comparison says so.
        if (k1 == BasicKind::kInt && k2 == BasicKind::kUint) return a1.v.AsInt() < a2.v.AsInt();
        // With the unsigned value on the left, a negative right side can never be the greater one.
        if (k1 == BasicKind::kUint && k2 == BasicKind::kInt)
            return a2.v.AsInt() >= 0 && a1.v.AsInt() < a2.v.AsInt();
        return Failf("incompatible types for comparison");
    }
    switch (k1) {
        case BasicKind::kFloat: return a1.v.AsFloat() < a2.v.AsFloat();
        case BasicKind::kInt:
        case BasicKind::kUint: return a1.v.AsInt() < a2.v.AsInt();
        case BasicKind::kString: return a1.v.AsString() < a2.v.AsString();
        default: return Failf("invalid type for comparison");
    }
}

// For `le 2 2`, Lt says false and Eq then says true.
Result<bool> Le(const EVal& a1, const EVal& a2) {
    auto less = Lt(a1, a2);
    // An error and a plain "less" are both final, so Eq is asked only about pairs that Lt could
    // compare.
    if (!less || *less) return less;
    const EVal pair[2] = {a1, a2};
    return Eq(pair);
}

// Go's indexArg: an integer index in [0, cap].
Result<std::int64_t> IndexArg(const EVal& index, std::size_t cap) {
    if (index.IsInvalid()) return Failf("cannot index slice/array with nil");
    if (!index.v.IsInt()) return Failf("cannot index slice/array with type " + index.v.TypeName());
    std::int64_t x = index.v.AsInt();
    // The sign is tested first, so the conversion to unsigned sees only values it keeps unchanged.
    if (x < 0 || static_cast<std::uint64_t>(x) > cap)
        return Failf(fmt::format("index out of range: {}", x));
    return x;
}

// Applies the indexes one after another, each to the result of the one before: `index m "a" 2`
// looks up "a" in the map and takes element 2 of the list found there. Without indexes the item
// comes back as it is.
Result<EVal> Index(std::span<const EVal> args) {
    EVal item = args[0];
    if (item.IsInvalid()) return Failf("index of untyped nil");
    for (const EVal& idx : args.subspan(1)) {
        // Asked again on each round, because the step before may have ended in nil.
        if (item.IsInvalid()) return Failf("index of nil pointer");
        const Value& v = item.v;
        if (v.IsList() || v.IsString()) {
            std::size_t len = v.IsList() ? v.AsList().size() : v.AsString().size();
            auto x = IndexArg(idx, len);
            if (!x) return std::unexpected(x.error());
            auto i = static_cast<std::size_t>(*x);
            // With three elements, index 3 passes IndexArg and is stopped here, while 4 has
            // already failed there.
            if (i == len)
                return Failf(v.IsList() ? "reflect: slice index out of range"
                                        : "reflect: string index out of range");
            // The new EVal is complete before the assignment overwrites `item`, into which `v`
            // still points. List elements are marked kIface, which Slice refuses as indexes; a
            // string gives the byte at that position, not a character, so "é" in UTF-8 gives 195
            // at index 0.
            item = v.IsList() ? EVal{v.AsList()[i], Origin::kIface}
                              : EVal{Value::Byte(static_cast<std::uint8_t>(v.AsString()[i])),
                                     Origin::kPlain};
        } else if (v.IsMap()) {
            if (idx.IsInvalid()) return Failf("value is nil; should be of type string");
            if (!idx.v.IsString())
                return Failf("value has type " + idx.v.TypeName() + "; should be string");
            const Value* found = v.Field(idx.v.AsString());
            // An absent key is no error and gives an empty value.
            item = EVal{found ? *found : Value(), Origin::kIface};
        } else {
            return Failf("can't index item of type " + v.TypeName());
        }
    }
    return item;
}

// Takes up to three indexes: start, end and, for lists only, an upper bound for the end.
Result<EVal> Slice(std::span<const EVal> args) {
    const EVal& item = args[0];
    if (item.IsInvalid()) return Failf("slice of untyped nil");
    auto indexes = args.subspan(1);
    if (indexes.size() > 3) return Failf(fmt::format("too many slice indexes: {}", indexes.size()));
    std::size_t len;
    if (item.v.IsString()) {
        if (indexes.size() == 3) return Failf("cannot 3-index slice a string");
        len = item.v.AsString().size();
    } else if (item.v.IsList()) {
        len = item.v.AsList().size();
    } else {
        return Failf("can't slice item of type " + item.v.TypeName());
    }
    // Defaults for indexes left out: none gives the whole item, one gives everything from there to
    // the end. `slice "hello" 1 3` fills in 1 and 3 and gives "el".
    std::int64_t idx[3] = {0, static_cast<std::int64_t>(len), 0};
    for (std::size_t i = 0; i < indexes.size(); ++i) {
        // Unlike index, slice takes its indexes as they come: one read from a
        // map or list is still in its interface{} slot.
        if (indexes[i].origin == Origin::kIface)
            return Failf("cannot index slice/array with type interface {}");
        // Each index is held against the length first; their order among themselves is checked
        // after the loop.
        auto x = IndexArg(indexes[i], len);
        if (!x) return std::unexpected(x.error());
        idx[i] = *x;
    }
    if (idx[0] > idx[1]) return Failf(fmt::format("invalid slice index: {} > {}", idx[0], idx[1]));
    // In Go the third index sets the capacity of the result. Here it is checked in the same way
    // but has no effect on the elements returned.
    if (indexes.size() == 3 && idx[1] > idx[2])
        return Failf(fmt::format("invalid slice index: {} > {}", idx[1], idx[2]));
    auto from = static_cast<std::size_t>(idx[0]), to = static_cast<std::size_t>(idx[1]);
    // Positions are bytes, so a cut may fall inside a UTF-8 character.
    if (item.v.IsString()) return EVal{Value(item.v.AsString().substr(from, to - from))};
    const List& list = item.v.AsList();
    // The result is a new list with copied elements, where Go's would share them with the
    // original.
    return EVal{Value(List(list.begin() + static_cast<std::ptrdiff_t>(from),
                           list.begin() + static_cast<std::ptrdiff_t>(to)))};
}

// Strings are measured in bytes, so "é" in UTF-8 has length 2.
Result<EVal> Length(const EVal& item) {
    // A missing value and a nil one fail with different messages, hence two tests in this order.
    if (item.IsMissing()) return Failf("reflect: call of reflect.Value.Type on zero Value");
    if (item.v.IsNil()) return Failf("len of nil pointer");
    const Value& v = item.v;
    if (v.IsString()) return EVal{Value(static_cast<std::int64_t>(v.AsString().size()))};
    if (v.IsList()) return EVal{Value(static_cast<std::int64_t>(v.AsList().size()))};
    if (v.IsMap()) return EVal{Value(static_cast<std::int64_t>(v.AsMap().size()))};
    return Failf("len of type " + v.TypeName());
}

Result<EVal> Call(std::span<const EVal> args) {
    const EVal& fn = args[0];
    if (fn.IsInvalid()) return Failf("call of nil");
    // AsFunc doubles as the type test: it gives null when the value is not a function.
    const Function* f = fn.v.AsFunc();
    if (!f) return Failf("non-function of type " + fn.v.TypeName());
    std::vector<Value> argv;
    argv.reserve(args.size() - 1);
    // The function takes plain values, so each argument is taken out of its EVal first.
    for (const EVal& a : args.subspan(1)) argv.push_back(a.AsAny());
    Result<Value> r = (*f)(argv);
    if (!r) return std::unexpected(r.error());
    // Marked as an interface value, so Slice will not accept the result directly as an index.
    return EVal{std::move(*r), Origin::kIface};
}

// Go's evalArgs for html, js and urlquery: one string as it is, else Sprint.
std::string EscaperInput(std::span<const EVal> args) {
    // A single string skips Sprint and reaches the escaper unchanged.
    if (args.size() == 1 && args[0].v.IsString()) return args[0].v.AsString();
    std::vector<Value> values;
    values.reserve(args.size());
    // Nil is put in as text of its own, a lone nil argument included, and is then escaped like the
    // rest, so html turns its angle brackets into entities.
    for (const EVal& a : args) values.push_back(a.v.IsNil() ? Value("<no value>") : a.v);
    return Sprint(values);
}

std::vector<Value> AnyArgs(std::span<const EVal> args) {
    std::vector<Value> out;
    out.reserve(args.size());
    for (const EVal& a : args) out.push_back(a.AsAny());
    return out;
}

// Wraps a comparison's answer as a template value and passes its error on untouched.
Result<EVal> BoolResult(Result<bool> r) {
    if (!r) return std::unexpected(r.error());
    return EVal{Value(*r)};
}

}  // namespace

Builtin LookupBuiltin(std::string_view name) {
    for (const auto& i : kBuiltins)
        if (i.name == name) return i.id;
    // kNone tells the caller that the name is no built-in; the match is exact, case included.
    return Builtin::kNone;
}

std::string_view BuiltinName(Builtin b) {
    const BuiltinInfo* i = Info(b);
    // The view points at a literal in the table, so it stays valid for the whole run; an unknown
    // id gives an empty one.
    return i ? i->name : std::string_view();
}

Signature BuiltinSignature(Builtin b) {
    const BuiltinInfo* i = Info(b);
    // An id without a row gets the signature used for functions that are not built in.
    return i ? i->sig : kFunctionSignature;
}

// Expects as many arguments as the id's signature demands. Errors come back as values for the
// caller to report.
Result<EVal> CallBuiltin(Builtin b, std::span<const EVal> args, std::size_t max_bytes) {
    auto text = [&](std::string s) -> Result<EVal> {
        // A text of exactly max_bytes still passes. The escapers are measured once their text is
        // complete, while the print functions also hand the limit to the formatter.
        if (s.size() > max_bytes) return Failf(fmt::format("result exceeds {} bytes", max_bytes));
        return EVal{Value(std::move(s))};
    };
    switch (b) {
        case Builtin::kNot: return EVal{Value(!IsTrue(args[0]))};
        case Builtin::kLen: return Length(args[0]);
        case Builtin::kIndex: return Index(args);
        case Builtin::kSlice: return Slice(args);
        case Builtin::kCall: return Call(args);
        case Builtin::kEq: return BoolResult(Eq(args));
        case Builtin::kNe: {
            // The signature admits two arguments only, so Eq makes a single comparison and its
            // opposite is the answer.
            auto r = Eq(args);
            if (!r) return std::unexpected(r.error());
            return EVal{Value(!*r)};
        }
        case Builtin::kLt: return BoolResult(Lt(args[0], args[1]));
        case Builtin::kLe: return BoolResult(Le(args[0], args[1]));
        case Builtin::kGt: {
            // Greater is the opposite of "less or equal": for `gt 3 2` Lt and Eq both say false,
            // so the result is true. An error must leave first, as there is no answer to negate.
            auto r = Le(args[0], args[1]);
            if (!r) return std::unexpected(r.error());
            return EVal{Value(!*r)};
        }
        case Builtin::kGe: {
            // The opposite of "less", so `ge 2 2` is true without asking Eq.
            auto r = Lt(args[0], args[1]);
            if (!r) return std::unexpected(r.error());
            return EVal{Value(!*r)};
        }
        case Builtin::kHtml: return text(HtmlEscape(EscaperInput(args)));
        case Builtin::kJs: return text(JsEscape(EscaperInput(args)));
        case Builtin::kUrlQuery: return text(UrlQueryEscape(EscaperInput(args)));
        case Builtin::kPrint: return text(Sprint(AnyArgs(args), max_bytes));
        case Builtin::kPrintln: return text(Sprintln(AnyArgs(args), max_bytes));
        case Builtin::kPrintf:
            // The format is taken off the front, and only the arguments after it are passed on as
            // values.
            return text(Sprintf(args[0].v.AsString(), AnyArgs(args.subspan(1)), max_bytes));
        // These two stop at the first argument that decides them, which cannot be done with
        // arguments already evaluated; they have table rows for lookup but end in an error here.
        case Builtin::kAnd:
        case Builtin::kOr:
        case Builtin::kNone: break;
    }
    return Failf("not a function");
}

}  // namespace tarnholt::tmpl
