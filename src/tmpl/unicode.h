// Unicode classification as Go's unicode and strconv packages define it, for
// the lexer's identifiers and the printer's quoting.
#pragma once

namespace tarnholt::tmpl::unicode {

bool IsLetter(char32_t r);
bool IsDigit(char32_t r);
bool IsPrint(char32_t r);  // Go's unicode.IsPrint (= strconv.IsPrint)

}  // namespace tarnholt::tmpl::unicode
