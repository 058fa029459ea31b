// Data and functions shared by the template tests; the Go programs that
// checked the expectations used the same fixtures.
#pragma once

#include <cctype>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "tmpl/template.h"

namespace tarnholt::tmpl::testing {

// JSON as the lead's tool maps it: objects to Map, arrays to List, whole numbers to int.
inline Value FromJson(const nlohmann::json& j) {
    if (j.is_null()) return Value();
    if (j.is_boolean()) return Value(j.get<bool>());
    if (j.is_number_integer()) return Value(j.get<std::int64_t>());
    if (j.is_number()) return Value(j.get<double>());
    if (j.is_string()) return Value(j.get<std::string>());
    if (j.is_array()) {
        List list;
        for (const auto& e : j) list.push_back(FromJson(e));
        return Value(std::move(list));
    }
    Map map;
    for (const auto& [k, v] : j.items()) map.emplace(k, FromJson(v));
    return Value(std::move(map));
}

// A Go struct main.Rec{Name, Count, On, Ratio, Tags, Meta, Sub, Fn, Nil}.
inline Value RecordFixture() {
    return Value::Record("main.Rec",
                         {
                             {"Name", "Ada"},
                             {"Count", 3},
                             {"On", true},
                             {"Ratio", 0.5},
                             {"Tags", List{"x", "y"}},
                             {"Meta", Map{{"k", "v"}, {"n", 1}}},
                             {"Sub", Value::Record("main.Sub", {{"Label", "in"}, {"N", 7}})},
                             {"Fn", Value::Func([](std::span<const Value> a) -> Result<Value> {
                                  return Value(std::to_string(a.size()) + " args");
                              })},
                             {"Nil", Value()},
                         });
}

// "" is nil data, "@rec" the record fixture, anything else JSON.
inline Value DataFor(std::string_view source) {
    if (source.empty()) return Value();
    if (source == "@rec") return RecordFixture();
    return FromJson(nlohmann::json::parse(source));
}

inline FuncMap TestFuncs() {
    FuncMap f;
    f["fail"] = [](std::span<const Value>) -> Result<Value> { return Fail("boom"); };
    f["upper"] = [](std::span<const Value> a) -> Result<Value> {
        if (a.size() != 1) return Fail("upper wants 1 argument, got " + std::to_string(a.size()));
        if (!a[0].IsString()) return Fail("upper wants a string");
        std::string s = a[0].AsString();
        for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return Value(s);
    };
    f["list"] = [](std::span<const Value> a) -> Result<Value> {
        return Value(List(a.begin(), a.end()));
    };
    f["dict"] = [](std::span<const Value> a) -> Result<Value> {
        Map m;
        for (std::size_t i = 0; i + 1 < a.size(); i += 2) m[FormatDefault(a[i])] = a[i + 1];
        return Value(std::move(m));
    };
    f["nilf"] = [](std::span<const Value>) -> Result<Value> { return Value(); };
    // A function that returns a function, for `call`: it adds up integers.
    f["adder"] = [](std::span<const Value>) -> Result<Value> {
        return Value::Func([](std::span<const Value> a) -> Result<Value> {
            std::int64_t sum = 0;
            for (const Value& x : a) {
                if (!x.IsInt()) return Fail("not an int: " + FormatDefault(x));
                sum += x.AsInt();
            }
            return Value(sum);
        });
    };
    return f;
}

// The output, or the error text.
inline Result<std::string> Expand(std::string_view text, const Value& data,
                                  const Limits& limits = {}) {
    auto t = Template::Parse("t", text, TestFuncs(), limits);
    if (!t) return std::unexpected(t.error());
    return t->Execute(data, limits);
}

}  // namespace tarnholt::tmpl::testing
