// The syntax check's fast path: a token-at-a-time pass that accepts exactly
// the texts Go's scanner accepts and notes their containers as it goes. It
// gives no reasons; when it says no, Go's scanner (syntax.cpp) reads the text
// again to find and word the error.
#pragma once

#include <string_view>
#include <vector>

#include "json/syntax.h"

namespace tarnholt::json::detail {

// Whether `text` is one JSON value nested at most 10000 deep; on success
// `containers` holds its containers in the order of the opening brackets.
bool QuickCheck(std::string_view text, std::vector<Container>& containers);

// Go's scanner alone, noting containers the same way (for comparison with
// QuickCheck).
Status ScanSyntax(std::string_view text, std::vector<Container>& containers);

}  // namespace tarnholt::json::detail
