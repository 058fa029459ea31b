// The C++ side of the engine: values, registered functions, template reuse.
#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>
#include <vector>

#include "fixtures.h"

namespace tarnholt::tmpl {
namespace {

using testing::RecordFixture;

TEST(Value, KindsAccessorsAndTypeNames) {
    struct Case {
        Value v;
        Value::Kind kind;
        const char* type_name;
        const char* printed;
    };
    // Kind and type name can differ: Byte(97) has the integer kind but reports uint8. The map is
    // built with b before a and prints sorted by key, while a record prints its values alone, in
    // the order given, so X and Y come out as {1 z}.
    const Case cases[] = {
        {Value(), Value::Kind::kNil, "<nil>", "<nil>"},
        {Value(true), Value::Kind::kBool, "bool", "true"},
        {Value(std::int64_t{-7}), Value::Kind::kInt, "int", "-7"},
        {Value::Byte(97), Value::Kind::kInt, "uint8", "97"},
        {Value(2.5), Value::Kind::kFloat, "float64", "2.5"},
        {Value("s"), Value::Kind::kString, "string", "s"},
        {Value(List{1, "a"}), Value::Kind::kList, "[]interface {}", "[1 a]"},
        {Value(Map{{"b", 2}, {"a", List{}}}), Value::Kind::kMap, "map[string]interface {}",
         "map[a:[] b:2]"},
        {Value::Record("pkg.T", {{"X", 1}, {"Y", "z"}}), Value::Kind::kRecord, "pkg.T", "{1 z}"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.v.GetKind(), c.kind);
        EXPECT_EQ(c.v.TypeName(), c.type_name);
        EXPECT_EQ(FormatDefault(c.v), c.printed);
    }
    // Accessors of another kind answer the zero value.
    EXPECT_EQ(Value("x").AsInt(), 0);
    // No conversion takes place: the number 3 read as a string is "", not "3".
    EXPECT_EQ(Value(3).AsString(), "");
    EXPECT_TRUE(Value(3).AsList().empty());
    EXPECT_EQ(Value(3).AsFunc(), nullptr);

    Value rec = RecordFixture();
    ASSERT_NE(rec.Field("Name"), nullptr);
    EXPECT_EQ(rec.Field("Name")->AsString(), "Ada");
    // Field names are case-sensitive, and a missing one gives a null pointer, so callers must
    // check before they dereference.
    EXPECT_EQ(rec.Field("name"), nullptr);
    Value map(Map{{"k", 1}});
    ASSERT_NE(map.Field("k"), nullptr);
    EXPECT_EQ(map.Field("k")->AsInt(), 1);
    EXPECT_EQ(map.Field("q"), nullptr);
}

// Runs one parsed template several times in a row and then from four threads at once, which holds
// only if Execute leaves no state behind in the template.
TEST(Template, ReusableAndSafeToRunConcurrently) {
    auto t = Template::Parse("recipe", "{{range .}}{{.}},{{end}}");
    ASSERT_TRUE(t.has_value()) << t.error().Message();
    EXPECT_EQ(t->Name(), "recipe");
    EXPECT_EQ(*t->Execute(Value(List{1, 2})), "1,2,");
    EXPECT_EQ(*t->Execute(Value(List{"a"})), "a,");

    std::vector<std::thread> threads;
    // Sized before the threads start, so that each writes to its own slot without a lock and no
    // slot moves. The index is captured by value because the loop goes on changing i.
    std::vector<std::string> results(4);
    for (int i = 0; i < 4; ++i) {
        threads.emplace_back([&, i] {
            List data(1000, Value(i));
            auto r = t->Execute(Value(std::move(data)));
            results[static_cast<std::size_t>(i)] = r ? *r : r.error().Message();
        });
    }
    for (auto& th : threads) th.join();
    for (int i = 0; i < 4; ++i) {
        std::string want;
        for (int k = 0; k < 1000; ++k) want += std::to_string(i) + ",";
        EXPECT_EQ(results[static_cast<std::size_t>(i)], want);
    }
}

TEST(Template, RegisteredFunctions) {
    FuncMap funcs;
    // A registered function overrides the built-in of the same name.
    funcs["len"] = [](std::span<const Value>) -> Result<Value> { return Value("mine"); };
    funcs["lookup"] = [](std::span<const Value>) -> Result<Value> {
        return Fail("no such key", ErrorKind::kNotFound);
    };
    // An exception thrown by a function must not leave Execute; its what() text becomes the end of
    // an ordinary error message.
    funcs["throws"] = [](std::span<const Value>) -> Result<Value> {
        throw std::runtime_error("bad state");
    };
    // Arguments arrive evaluated; a missing value arrives as nil.
    funcs["kinds"] = [](std::span<const Value> args) -> Result<Value> {
        std::string s;
        for (const Value& a : args) s += a.TypeName() + ";";
        return Value(s);
    };

    // Folds a parse error, an execution error and the output into one string, so each check below
    // is a single comparison.
    auto run = [&](std::string_view text, const Value& data = Value()) {
        auto t = Template::Parse("f", text, funcs);
        if (!t) return t.error().Message();
        auto r = t->Execute(data);
        return r ? *r : r.error().Message();
    };
    EXPECT_EQ(run("{{len 1 2 3}}"), "mine");
    EXPECT_EQ(run("{{kinds 1 \"a\" 1.5 nil .missing .}}", Value(Map{})),
              "int;string;float64;<nil>;<nil>;map[string]interface {};");
    EXPECT_EQ(run("{{throws}}"),
              "template: f:1:2: executing \"f\" at <throws>: error calling throws: bad state");

    // The leading x shifts the reported column. Columns count from zero and lines from one, so
    // lookup, after "x{{", is at 1:3, where throws above was at 1:2.
    auto t = Template::Parse("f", "x{{lookup}}", funcs);
    ASSERT_TRUE(t.has_value());
    auto r = t->Execute(Value());
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().Message(),
              "template: f:1:3: executing \"f\" at <lookup>: error calling lookup: no such key");
    EXPECT_TRUE(r.error().Is(ErrorKind::kNotFound));  // the function's error stays the cause

    // Function names are checked by Parse even when the text is empty and calls nothing.
    FuncMap bad;
    bad["1x"] = funcs["len"];
    auto bad_name = Template::Parse("f", "", bad);
    ASSERT_FALSE(bad_name.has_value());
    EXPECT_EQ(bad_name.error().Message(), "function name \"1x\" is not a valid identifier");

    FuncMap empty;
    // A Function holding no target is refused at parse time too, before a template could call it.
    empty["f"] = Function();
    EXPECT_FALSE(Template::Parse("f", "", empty).has_value());
}

}  // namespace
}  // namespace tarnholt::tmpl
