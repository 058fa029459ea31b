// Syntax check with Go's scanner messages ("invalid character 'x' looking for
// beginning of value", "unexpected end of JSON input", ...), so that errors
// read the same as the Go tools that share our files.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace tarnholt::json {

// Carried by syntax errors (ErrorKind::kInvalid): the error was found after
// reading `offset` bytes.
struct SyntaxError : ErrorDetail {
    explicit SyntaxError(std::size_t offset) : offset(offset) {}
    std::size_t offset;
};

// Succeeds when `text` is exactly one JSON value (surrounding white space
// allowed) nested at most 10000 deep.
Status CheckSyntax(std::string_view text);

// An object or array of a checked text, as the check found it, so that a
// decoder steps over it without reading it again.
struct Container {
    std::size_t end;    // one past its closing bracket
    std::size_t next;   // the first container opened after it closed
    std::size_t count;  // its elements, or members (repeated names counted)
};

// CheckSyntax, noting every container in the order of the opening brackets.
Status CheckSyntax(std::string_view text, std::vector<Container>& containers);

}  // namespace tarnholt::json
