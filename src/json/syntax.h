// Syntax check with Go's scanner messages ("invalid character 'x' looking for
// beginning of value", "unexpected end of JSON input", ...), so that errors
// read the same as the Go tools that share our files.
#pragma once

#include <cstddef>
#include <string_view>

#include "base/error.h"

namespace tarnholt::json {

// Carried by syntax errors (ErrorKind::Invalid): the error was found after
// reading `offset` bytes.
struct SyntaxError : ErrorDetail {
    explicit SyntaxError(std::size_t offset) : offset(offset) {}
    std::size_t offset;
};

// Succeeds when `text` is exactly one JSON value (surrounding white space
// allowed) nested at most 10000 deep.
Status checkSyntax(std::string_view text);

}  // namespace tarnholt::json
