// The escapers behind the html, js and urlquery built-ins, byte for byte as
// Go's text/template.HTMLEscapeString, JSEscapeString and url.QueryEscape.
#pragma once

#include <string>
#include <string_view>

namespace tarnholt::tmpl {

std::string HtmlEscape(std::string_view s);
std::string JsEscape(std::string_view s);
std::string UrlQueryEscape(std::string_view s);

}  // namespace tarnholt::tmpl
