// A value during execution. Go's executor distinguishes a missing value (the
// zero reflect.Value of an absent map key or nil data) from a value read out
// of an interface-typed container (a list element, a map value), whose nil
// still has a type; field access and some built-ins treat the three apart.
#pragma once

#include <cstdint>

#include "tmpl/value.h"

namespace tarnholt::tmpl {

enum class Origin : std::uint8_t {
    kPlain,    // a value of its own type
    kIface,    // held in an interface{} slot: list element, map value, function result
    kMissing,  // no value at all
};

struct EVal {
    Value v;
    Origin origin = Origin::kPlain;

    static EVal Missing() { return EVal{Value(), Origin::kMissing}; }
    bool IsMissing() const { return origin == Origin::kMissing; }
    // Go's indirectInterface leaves nothing: missing, or a nil interface.
    bool IsInvalid() const { return origin == Origin::kMissing || v.IsNil(); }
    // As passed to an interface{} parameter.
    Value AsAny() const { return origin == Origin::kMissing ? Value() : v; }
};

// Go's truth for if, with, and, or, not: false, 0, "", nil and empty
// lists and maps are false.
inline bool IsTrue(const EVal& e) {
    const Value& v = e.v;
    switch (v.GetKind()) {
        case Value::Kind::kNil: return false;
        case Value::Kind::kBool: return v.AsBool();
        case Value::Kind::kInt: return v.AsInt() != 0;
        case Value::Kind::kFloat: return v.AsFloat() != 0;
        case Value::Kind::kString: return !v.AsString().empty();
        case Value::Kind::kList: return !v.AsList().empty();
        case Value::Kind::kMap: return !v.AsMap().empty();
        case Value::Kind::kRecord:
        case Value::Kind::kFunc: return true;
    }
    return false;
}

}  // namespace tarnholt::tmpl
