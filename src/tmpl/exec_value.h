// A value during execution. Go's executor distinguishes a missing value (the
// zero reflect.Value of an absent map key or nil data) from a value read out
// of an interface-typed container (a list element, a map value), whose nil
// still has a type; field access and some built-ins treat the three apart.
#pragma once

#include <cstdint>

#include "tmpl/value.h"

namespace tarnholt::tmpl {

enum class Origin : std::uint8_t {
    Plain,    // a value of its own type
    Iface,    // held in an interface{} slot: list element, map value, function result
    Missing,  // no value at all
};

struct EVal {
    Value v;
    Origin origin = Origin::Plain;

    static EVal Missing() { return EVal{Value(), Origin::Missing}; }
    bool isMissing() const { return origin == Origin::Missing; }
    // Go's indirectInterface leaves nothing: missing, or a nil interface.
    bool isInvalid() const { return origin == Origin::Missing || v.IsNil(); }
    // As passed to an interface{} parameter.
    Value asAny() const { return origin == Origin::Missing ? Value() : v; }
};

// Go's truth for if, with, and, or, not: false, 0, "", nil and empty
// lists and maps are false.
inline bool IsTrue(const EVal& e) {
    const Value& v = e.v;
    switch (v.kind()) {
        case Value::Kind::Nil: return false;
        case Value::Kind::Bool: return v.AsBool();
        case Value::Kind::Int: return v.AsInt() != 0;
        case Value::Kind::Float: return v.AsFloat() != 0;
        case Value::Kind::String: return !v.AsString().empty();
        case Value::Kind::List: return !v.AsList().empty();
        case Value::Kind::Map: return !v.AsMap().empty();
        case Value::Kind::Record:
        case Value::Kind::Func: return true;
    }
    return false;
}

}  // namespace tarnholt::tmpl
