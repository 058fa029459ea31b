// A parsed template set: the named trees of one Parse call, the functions
// they may call, and the source text that error positions refer to.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "base/error.h"
#include "tmpl/parse_tree.h"
#include "tmpl/value.h"

namespace tarnholt::tmpl {

struct Program {
    std::string name;  // the top-level template; also the name in every error location
    std::string text;
    FuncMap funcs;
    std::map<std::string, std::unique_ptr<ListNode>, std::less<>> trees;
};

// The built-in a name stands for, or Builtin::kNone.
Builtin LookupBuiltin(std::string_view name);

// Parses prog.text into prog.trees (the top-level template under prog.name,
// plus each {{define}} and {{block}}). Nesting deeper than max_depth is an error.
Status ParseProgram(Program& prog, int max_depth);

}  // namespace tarnholt::tmpl
