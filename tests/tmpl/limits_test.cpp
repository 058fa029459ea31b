// A hostile template must end in an error, never hang, exhaust memory or
// overflow the stack.
#include <gtest/gtest.h>

#include <string>

#include "fixtures.h"

namespace tarnholt::tmpl {
namespace {

using testing::DataFor;
using testing::Expand;

// Writes open depth times, middle once, then close depth times, so the result is balanced when one
// close ends one open. Nested(2, "(", "1", ")") gives "((1))", and a depth of 0 gives middle
// alone.
std::string Nested(int depth, std::string_view open, std::string_view middle,
                   std::string_view close) {
    std::string s;
    for (int i = 0; i < depth; ++i) s += open;
    s += middle;
    for (int i = 0; i < depth; ++i) s += close;
    return s;
}

TEST(Limits, OutputBeyondTheLimitIsAnError) {
    Limits limits;
    limits.max_output_bytes = 100;
    Value data = DataFor(R"(["0123456789","0123456789","0123456789","0123456789"])");
    auto small = Expand("{{range .}}{{.}}{{end}}", data, limits);
    ASSERT_TRUE(small.has_value()) << small.error().Message();
    EXPECT_EQ(small->size(), 40u);

    // Inside the outer range, $ is still the whole list, so the ten-byte strings are printed 4 x 4
    // times: 160 bytes against a limit of 100.
    auto big = Expand("{{range .}}{{range $}}{{.}}{{end}}{{end}}", data, limits);
    ASSERT_FALSE(big.has_value());
    EXPECT_EQ(big.error().Message(), "template: t: output exceeds 100 bytes");

    // Exactly at the limit is still fine.
    limits.max_output_bytes = 40;
    EXPECT_TRUE(Expand("{{range .}}{{.}}{{end}}", data, limits).has_value());
}

TEST(Limits, StringsBuiltInsCannotGrowPastTheOutputLimit) {
    Limits limits;
    limits.max_output_bytes = 1000;
    // One verb pads to a million bytes; the result is refused, not printed.
    auto wide = Expand(R"({{$x := printf "%1000000d" 1}}{{len $x}})", Value(), limits);
    ASSERT_FALSE(wide.has_value());
    // The column counts from zero: printf starts at offset 8 of the text. Printing the length
    // alone would need just 7 bytes, so it is the built-in's result that must be held to the
    // limit.
    EXPECT_EQ(wide.error().Message(),
              "template: t:1:8: executing \"t\" at <printf \"%1000000d\" 1>: error calling printf: "
              "result exceeds 1000 bytes");

    // Doubling a variable each iteration stops at the limit instead of exhausting memory.
    List many(64, Value(1));
    // The assignment uses = so that it changes the outer $x; with := each pass would start again
    // from "ab". The length goes 2, 4, 8 and so on: the eighth pass gives 512 bytes and the ninth
    // would give 1024, well before the 64 items run out.
    auto grown = Expand(R"({{$x := "ab"}}{{range .}}{{$x = print $x $x}}{{end}}{{len $x}})",
                        Value(many), limits);
    ASSERT_FALSE(grown.has_value());
    EXPECT_NE(grown.error().Message().find("error calling print: result exceeds 1000 bytes"),
              std::string::npos)
        << grown.error().Message();
}

TEST(Limits, StepBudgetEndsNestedRanges) {
    Limits limits;
    limits.max_steps = 100'000;
    List thousand(1000, Value(1));
    // Three nested ranges over 1000 items would run the innermost body 1000 x 1000 x 1000 times,
    // far past the budget of 100,000 steps.
    auto r =
        Expand("{{range .}}{{range $}}{{range $}}x{{end}}{{end}}{{end}}", Value(thousand), limits);
    ASSERT_FALSE(r.has_value());
    const std::string& msg = r.error().Message();
    // Just the start of the position is compared, because the column depends on which node uses up
    // the last step.
    EXPECT_TRUE(msg.starts_with("template: t:1:")) << msg;
    EXPECT_NE(msg.find("evaluation exceeds 100000 steps"), std::string::npos) << msg;

    // A run well within the budget is unaffected.
    List ten(10, Value(1));
    auto ok = Expand("{{range .}}{{range $}}{{range $}}x{{end}}{{end}}{{end}}", Value(ten), limits);
    ASSERT_TRUE(ok.has_value()) << ok.error().Message();
    EXPECT_EQ(ok->size(), 1000u);
}

TEST(Limits, DeepNestingIsAParseErrorNotACrash) {
    // The message has no "executing" part: the parser itself gives up, before anything is
    // evaluated.
    auto parens = Expand("{{" + Nested(5000, "(", "1", ")") + "}}", Value());
    ASSERT_FALSE(parens.has_value());
    EXPECT_EQ(parens.error().Message(), "template: t:1: max expression depth exceeded");

    auto blocks = Expand(Nested(5000, "{{if 1}}", "x", "{{end}}"), Value());
    ASSERT_FALSE(blocks.has_value());
    EXPECT_EQ(blocks.error().Message(), "template: t:1: max nesting depth exceeded");

    // The chain looks flat and needs a single {{end}}, yet each else-if counts as a block nested
    // in the one before it, so 5000 of them hit the same limit as 5000 nested ifs.
    std::string else_ifs = "{{if 0}}";
    for (int i = 0; i < 5000; ++i) else_ifs += "{{else if 0}}";
    auto chain = Expand(else_ifs + "{{end}}", Value());
    ASSERT_FALSE(chain.has_value());
    EXPECT_EQ(chain.error().Message(), "template: t:1: max nesting depth exceeded");

    // Nesting within the limit parses and runs.
    auto fine =
        Expand("{{" + Nested(900, "(", "7", ")") + "}}" + Nested(900, "{{with 1}}", "x", "{{end}}"),
               Value());
    ASSERT_TRUE(fine.has_value()) << fine.error().Message();
    // The parentheses reduce to 7, and 1 is not empty, so all 900 with blocks are entered and x is
    // printed once.
    EXPECT_EQ(*fine, "7x");
}

TEST(Limits, TemplateRecursionIsBounded) {
    // The template passes its data on unchanged and has no condition, so only the depth limit can
    // end it.
    auto endless = Expand(R"({{define "r"}}{{template "r" .}}{{end}}{{template "r" .}})", Value());
    ASSERT_FALSE(endless.has_value());
    EXPECT_EQ(
        endless.error().Message(),
        "template: t:1:25: executing \"r\" at <{{template \"r\" .}}>: exceeded maximum template "
        "depth (1000)");

    // Recursion that ends by itself works.
    auto countdown =
        Expand(R"({{define "d"}}{{if .}}{{index . 0}}{{template "d" slice . 1}}{{end}}{{end}})"
               R"({{template "d" .}})",
               DataFor("[1,2,3]"));
    ASSERT_TRUE(countdown.has_value()) << countdown.error().Message();
    // Each call prints the first item and hands on the rest: [1,2,3], [2,3], [3], then an empty
    // list, which is false for if and ends the recursion.
    EXPECT_EQ(*countdown, "123");

    // Depth adds up across template calls: blocks inside each call count too.
    Limits limits;
    // Each call opens ten if blocks before calling itself again, so a limit of 50 is reached after
    // about five calls, long before the 1000 allowed for template calls.
    limits.max_depth = 50;
    auto deep =
        Expand(R"({{define "r"}})" + Nested(10, "{{if 1}}", R"({{template "r"}})", "{{end}}") +
                   R"({{end}}{{template "r"}})",
               Value(), limits);
    ASSERT_FALSE(deep.has_value());
    EXPECT_NE(deep.error().Message().find("exceeded maximum nesting depth (50)"), std::string::npos)
        << deep.error().Message();
}

TEST(Limits, LongTemplateTextIsFine) {
    std::string text;
    for (int i = 0; i < 100'000; ++i) text += "line {{.}}\n";
    auto r = Expand(text, Value(1));
    ASSERT_TRUE(r.has_value()) << r.error().Message();
    EXPECT_EQ(r->size(), 100'000u * 7);
}

}  // namespace
}  // namespace tarnholt::tmpl
