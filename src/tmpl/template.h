// A text template engine compatible with Go's text/template (Go 1.19, with
// and/or short-circuiting and break/continue): actions, trim markers,
// comments, variables, pipelines, if/with/range/else, define/template/block,
// the built-in functions and Go's fmt formatting, with Go's parse and
// execution error texts. Execution is bounded: output size, evaluation steps
// and nesting depth are limited, so a hostile template ends in an error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "base/error.h"
#include "tmpl/value.h"

namespace tarnholt::tmpl {

struct Program;

struct Limits {
    std::size_t max_output_bytes = 16u << 20;
    std::uint64_t max_steps = 50'000'000;
    int max_depth = 1000;  // nesting of blocks, parentheses and template calls
};

class Template {
public:
    // Parses `text` as template NAME with the built-ins plus `funcs` (funcs
    // override built-ins, like Go's Funcs). Unknown function -> Go's parse
    // error `function "x" not defined`. Only limits.maxDepth applies here.
    static Result<Template> Parse(std::string name, std::string_view text,
                                  const FuncMap& funcs = {}, const Limits& limits = {});

    // Expands the template against `data`. A template may be executed many
    // times, also from several threads at once.
    Result<std::string> Execute(const Value& data, const Limits& limits = {}) const;

    const std::string& Name() const;

private:
    explicit Template(std::shared_ptr<const Program> prog) : prog_(std::move(prog)) {}
    std::shared_ptr<const Program> prog_;
};

}  // namespace tarnholt::tmpl
