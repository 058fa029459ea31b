// Go's strconv quoting: the forms %q prints and the literals a template may
// contain.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <fmt/format.h>

namespace tarnholt::tmpl {

// strconv.Quote, or strconv.QuoteToASCII when ascii_only.
std::string QuoteString(std::string_view s, bool ascii_only = false);
// strconv.QuoteRune / QuoteRuneToASCII; invalid runes quote as U+FFFD.
std::string QuoteRune(char32_t r, bool ascii_only = false);
// strconv.CanBackquote.
bool CanBackquote(std::string_view s);

// strconv.Unquote of a "…" or `…` literal; nullopt on invalid syntax.
std::optional<std::string> Unquote(std::string_view literal);

struct UnquotedChar {
    char32_t value;
    bool multibyte;
    std::string_view tail;
};
// strconv.UnquoteChar; nullopt on invalid syntax.
std::optional<UnquotedChar> UnquoteChar(std::string_view s, char quote);

// A string in an error text, as Go's %q writes it.
struct Quoted {
    std::string_view text;
};

}  // namespace tarnholt::tmpl

template <>
struct fmt::formatter<tarnholt::tmpl::Quoted> : fmt::formatter<std::string_view> {
    auto format(const tarnholt::tmpl::Quoted& q, fmt::format_context& ctx) const {
        return fmt::formatter<std::string_view>::format(tarnholt::tmpl::QuoteString(q.text), ctx);
    }
};
