// strconv.FormatFloat(v, fmt, prec, 64): the float layouts Go's fmt builds on.
#pragma once

#include <string>

namespace tarnholt::tmpl {

// fmt is one of 'e' 'E' 'f' 'g' 'G' 'b' 'x' 'X'; prec < 0 asks for the
// shortest digits that read back as v.
std::string FormatFloat(double v, char fmt, int prec);

}  // namespace tarnholt::tmpl
