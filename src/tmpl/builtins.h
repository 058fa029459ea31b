// The built-in functions of Go's text/template (except the short-circuiting
// and/or, which the executor evaluates itself): their parameter shapes, used
// for Go's argument checks, and their bodies.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "base/error.h"
#include "tmpl/exec_value.h"
#include "tmpl/parse_tree.h"

namespace tarnholt::tmpl {

// How an argument reaches a parameter, after Go's reflect types:
// reflect.Value (Raw), interface{} (Any) or string.
enum class Param : std::uint8_t { Raw, Any, String };

struct Signature {
    std::uint8_t fixed;  // leading parameters
    Param fixedType[2];
    bool variadic;
    Param variadicType;

    Param type(std::size_t i) const { return i < fixed ? fixedType[i] : variadicType; }
};

std::string_view BuiltinName(Builtin b);
Signature BuiltinSignature(Builtin b);
// The signature every registered Function has: func(...interface{}) (interface{}, error).
constexpr Signature kFunctionSignature{0, {Param::Any, Param::Any}, true, Param::Any};

// Runs built-in b on evaluated arguments. A string result longer than
// maxBytes is an error. The error text is what follows "error calling NAME: ".
Result<EVal> CallBuiltin(Builtin b, std::span<const EVal> args, std::size_t maxBytes);

}  // namespace tarnholt::tmpl
