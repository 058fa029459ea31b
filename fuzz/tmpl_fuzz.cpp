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

const FuncMap& funcs() {
    static const FuncMap f = [] {
        FuncMap m;
        m["fail"] = [](std::span<const Value>) -> Result<Value> { return Fail("boom"); };
        m["list"] = [](std::span<const Value> a) -> Result<Value> {
            return Value(List(a.begin(), a.end()));
        };
        m["nilf"] = [](std::span<const Value>) -> Result<Value> { return Value(); };
        m["fn"] = [](std::span<const Value>) -> Result<Value> {
            return Value::Func([](std::span<const Value> a) -> Result<Value> {
                return Value(static_cast<std::int64_t>(a.size()));
            });
        };
        return m;
    }();
    return f;
}

const Value& data() {
    static const Value d =
        Value::Record("main.Data", {
                                       {"Name", "fuzz"},
                                       {"Count", 42},
                                       {"On", true},
                                       {"Meta", Map{{"k", "v"}, {"n", 1.5}, {"z", Value()}}},
                                       {"Items", List{"a", 2, List{3}, Map{{"x", "y"}}}},
                                   });
    return d;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(bytes), size);
    Limits limits;
    limits.maxOutputBytes = 1 << 20;
    limits.maxSteps = 1'000'000;
    limits.maxDepth = 200;
    auto t = Template::Parse("fuzz", text, funcs(), limits);
    if (!t) return 0;
    auto out = t->Execute(data(), limits);
    if (out && out->size() > limits.maxOutputBytes) __builtin_trap();
    return 0;
}
