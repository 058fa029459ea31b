/*
 * Turns template text into a Template that can be executed repeatedly. Parse checks the function
 * map, copies name, text and functions into a shared Program and has ParseProgram fill in its
 * trees. Execute then runs that Program without parsing again.
 */
#include "tmpl/template.h"

#include <fmt/format.h>

#include "base/utf8.h"
#include "tmpl/exec.h"
#include "tmpl/program.h"
#include "tmpl/quote.h"
#include "tmpl/unicode.h"

namespace tarnholt::tmpl {
namespace {

// Go's goodName: a letter or underscore, then letters, digits, underscores.
bool GoodName(std::string_view name) {
    if (name.empty()) return false;
    for (std::size_t i = 0; i < name.size();) {
        utf8::Decoded d = utf8::DecodeRune(name, i);
        // Digits are refused only at the start: "x1" passes, "1x" does not.
        if (d.rune != '_' && !unicode::IsLetter(d.rune) && (i == 0 || !unicode::IsDigit(d.rune)))
            return false;
        i += d.size;
    }
    return true;
}

}  // namespace

Result<Template> Template::Parse(std::string name, std::string_view text, const FuncMap& funcs,
                                 const Limits& limits) {
    for (const auto& [fname, fn] : funcs) {
        if (!GoodName(fname))
            return Fail(
                fmt::format("function name {} is not a valid identifier", QuoteString(fname)));
        if (!fn) return Fail(fmt::format("value for {} not a function", fname));
    }
    // ParseProgram handles only its own parse errors; what else it throws becomes a failed Result
    // here. name is copied, not moved, because the handlers still need it.
    try {
        auto prog = std::make_shared<Program>();
        prog->name = name;
        prog->text = std::string(text);
        prog->funcs = funcs;
        if (auto st = ParseProgram(*prog, limits.max_depth); !st)
            return std::unexpected(st.error());
        return Template(std::move(prog));
    } catch (const std::bad_alloc&) {
        return Fail(fmt::format("template: {}: out of memory while parsing", name));
    } catch (const std::exception& ex) {
        return Fail(fmt::format("template: {}: {}", name, ex.what()));
    }
}

Result<std::string> Template::Execute(const Value& data, const Limits& limits) const {
    return ExecuteProgram(*prog_, prog_->name, data, limits);
}

const std::string& Template::Name() const {
    return prog_->name;
}

}  // namespace tarnholt::tmpl
