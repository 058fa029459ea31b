// Execution of a parsed template set.
#pragma once

#include <string>

#include "base/error.h"
#include "tmpl/program.h"
#include "tmpl/template.h"

namespace tarnholt::tmpl {

// Runs the tree named `name` of prog against data.
Result<std::string> ExecuteProgram(const Program& prog, const std::string& name, const Value& data,
                                   const Limits& limits);

}  // namespace tarnholt::tmpl
