// The template engine on arbitrary text: parsing and executing against a
// small record must end in output or an error, within the limits, never a
// crash or a hang.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "tmpl/template.h"

namespace {

using tarnholt::Fail;
using tarnholt::Result;
using namespace tarnholt::tmpl;

// Functions the fuzzed text can call, built once and shared by every input. Between them they give
// an error, a list of the arguments, an empty value and a function value.
const FuncMap& Funcs() {
    static const FuncMap kF = [] {
        FuncMap m;
        m["fail"] = [](std::span<const Value>) -> Result<Value> { return Fail("boom"); };
        m["list"] = [](std::span<const Value> a) -> Result<Value> {
            return Value(List(a.begin(), a.end()));
        };
        m["nilf"] = [](std::span<const Value>) -> Result<Value> { return Value(); };
        // Gives back a function rather than data; calling that one with three arguments gives the
        // integer 3.
        m["fn"] = [](std::span<const Value>) -> Result<Value> {
            return Value::Func([](std::span<const Value> a) -> Result<Value> {
                return Value(static_cast<std::int64_t>(a.size()));
            });
        };
        return m;
    }();
    return kF;
}

// A fixed record mixing text, numbers, a flag, an empty value and nested lists and maps, so a
// template can reach different kinds of value.
const Value& Data() {
    static const Value kD =
        Value::Record("main.Data", {
                                       {"Name", "fuzz"},
                                       {"Count", 42},
                                       {"On", true},
                                       {"Meta", Map{{"k", "v"}, {"n", 1.5}, {"z", Value()}}},
                                       {"Items", List{"a", 2, List{3}, Map{{"x", "y"}}}},
                                   });
    return kD;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(bytes), size);
    Limits limits;
    // 1 << 20 is 1,048,576 bytes; the same limits go to both parsing and execution.
    limits.max_output_bytes = 1 << 20;
    limits.max_steps = 1'000'000;
    limits.max_depth = 200;
    auto t = Template::Parse("fuzz", text, Funcs(), limits);
    if (!t) return 0;
    auto out = t->Execute(Data(), limits);
    // Output of exactly the limit passes, as does an execution error; only a success above it
    // traps.
    if (out && out->size() > limits.max_output_bytes) __builtin_trap();
    return 0;
}
