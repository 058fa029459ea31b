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
enum class Param : std::uint8_t { kRaw, kAny, kString };

struct Signature {
    std::uint8_t fixed;  // leading parameters
    Param fixed_type[2];
    bool variadic;
    Param variadic_type;

    Param Type(std::size_t i) const { return i < fixed ? fixed_type[i] : variadic_type; }
};

std::string_view BuiltinName(Builtin b);
Signature BuiltinSignature(Builtin b);
// The signature every registered Function has: func(...interface{}) (interface{}, error).
constexpr Signature kFunctionSignature{0, {Param::kAny, Param::kAny}, true, Param::kAny};

// Runs built-in b on evaluated arguments. A string result longer than
// max_bytes is an error. The error text is what follows "error calling NAME: ".
Result<EVal> CallBuiltin(Builtin b, std::span<const EVal> args, std::size_t max_bytes);

}  // namespace tarnholt::tmpl
