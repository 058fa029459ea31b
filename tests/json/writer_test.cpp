// Expected texts are what Go's encoding/json (1.22+) writes for the same values.
#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "json/json.h"

namespace tarnholt::json {
namespace {

TEST(JsonWriter, EscapesStringsLikeGo) {
    struct Case {
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        {"a<b>c&d", R"("a\u003cb\u003ec\u0026d")"},
        {std::string("\x00\x01\x1f\x7f", 4), "\"\\u0000\\u0001\\u001f\x7f\""},
        {"\b\f\n\r\t", R"("\b\f\n\r\t")"},
        {"\"\\/", R"("\"\\/")"},
        {"é😀", "\"é😀\""},
        {"\u2028\u2029", R"("\u2028\u2029")"},
        {"\xe2\x80\xa8x", R"("\u2028x")"},
        {"\xff", R"("\ufffd")"},
        {"a\xc3", R"("a\ufffd")"},                              // truncated sequence
        {"\xed\xa0\x80", R"("\ufffd\ufffd\ufffd")"},            // surrogate
        {"\xef\xbf\xbd", "\"\xef\xbf\xbd\""},                   // a real U+FFFD stays
        {"\xf4\x90\x80\x80", R"("\ufffd\ufffd\ufffd\ufffd")"},  // above U+10FFFF
        {"\xc0\xaf", R"("\ufffd\ufffd")"},                      // overlong
        {"\xe2\x80", R"("\ufffd\ufffd")"},
    };
    for (const auto& c : cases) {
        auto out = Marshal(c.in);
        // Stops here on failure, since the next line dereferences the result.
        ASSERT_TRUE(out) << out.error().Message();
        EXPECT_EQ(*out, c.out) << "input: " << c.in;
    }
    // Member names go through the same escaping.
    EXPECT_EQ(*Marshal(std::map<std::string, int>{{"<k>", 1}}), R"({"\u003ck\u003e":1})");
}

// Plain notation holds from 1e-6 up to, but not including, 1e21; outside that range the exponent
// form is used, without a padded exponent (1e-7, not 1e-07). Digits are the shortest that read
// back as the same double, so 12345678901234567890.0 ends in zeros.
TEST(JsonWriter, FormatsNumbersLikeGo) {
    struct Case {
        double in;
        const char* out;
    };
    const Case doubles[] = {
        {0, "0"},
        {-0.0, "-0"},
        {1, "1"},
        {-1.5, "-1.5"},
        {0.1, "0.1"},
        {100, "100"},
        {1e20, "100000000000000000000"},
        {1e21, "1e+21"},
        {1.2345e21, "1.2345e+21"},
        {1e-6, "0.000001"},
        {1e-7, "1e-7"},
        {1.5e-7, "1.5e-7"},
        {-2.5e-10, "-2.5e-10"},
        {123456789.125, "123456789.125"},
        {1e-100, "1e-100"},
        {1e100, "1e+100"},
        {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
        {5e-324, "5e-324"},
        {0.30000000000000004, "0.30000000000000004"},
        {12345678901234567890.0, "12345678901234567000"},
    };
    for (const auto& c : doubles) EXPECT_EQ(*Marshal(c.in), c.out) << c.out;

    // Floats need their own shortest form: 3.14f widened to double would print as
    // 3.140000104904175.
    const std::pair<float, const char*> floats[] = {{3.14f, "3.14"},
                                                    {1e-7f, "1e-7"},
                                                    {16777216.0f, "16777216"},
                                                    {0.1f, "0.1"},
                                                    {1e21f, "1e+21"}};
    for (const auto& [in, out] : floats) EXPECT_EQ(*Marshal(in), out) << out;

    // The largest unsigned value, 2^64 - 1, has no exact double, so integers that took a detour
    // through double would show wrong digits here.
    EXPECT_EQ(*Marshal(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808");
    EXPECT_EQ(*Marshal(std::numeric_limits<std::uint64_t>::max()), "18446744073709551615");
    // The 8-bit types are usually character types in C++, so these two lines check that they print
    // as numbers and not as single characters.
    EXPECT_EQ(*Marshal(std::int8_t{-128}), "-128");
    EXPECT_EQ(*Marshal(std::uint8_t{255}), "255");
}

// The bad number sits behind a valid key and a valid 1, so output has already begun when it is
// met. The caller must still get only the error, with the sign spelled out for infinities.
TEST(JsonWriter, NonFiniteNumbersFailTheWholeMarshal) {
    const std::pair<double, const char*> cases[] = {
        {std::nan(""), "json: unsupported value: NaN"},
        {std::numeric_limits<double>::infinity(), "json: unsupported value: +Inf"},
        {-std::numeric_limits<double>::infinity(), "json: unsupported value: -Inf"},
    };
    for (const auto& [value, message] : cases) {
        auto out = Marshal(std::map<std::string, std::vector<double>>{{"a", {1, value}}});
        ASSERT_FALSE(out);
        EXPECT_EQ(out.error().Message(), message);
    }
}

TEST(JsonWriter, IndentsNestedContainersLikeMarshalIndent) {
    // std::map sorts its keys, which fixes the order of "empty" before "full" and "x" before "y"
    // in the expected texts.
    std::map<std::string, std::vector<std::map<std::string, int>>> value{
        {"empty", {}}, {"full", {{}, {{"x", 1}, {"y", 2}}}}};
    // One tab is added per level, and empty containers stay closed on one line, even when nested.
    EXPECT_EQ(*MarshalIndent(value),
              "{\n\t\"empty\": [],\n\t\"full\": [\n\t\t{},\n\t\t{\n\t\t\t\"x\": 1,\n\t\t\t\"y\": "
              "2\n\t\t}\n\t]\n}");
    EXPECT_EQ(*Marshal(value), R"({"empty":[],"full":[{},{"x":1,"y":2}]})");
    EXPECT_EQ(*MarshalIndent(std::vector<int>{}), "[]");
    EXPECT_EQ(*MarshalIndent(std::string("x")), "\"x\"");
}

TEST(JsonWriter, RawTextIsCompactedEscapedAndValidated) {
    // Strings are copied as written (escapes kept), apart from Go's HTML escaping.
    Raw raw(
        " {\"a b\" : \"x\\\"y } <\\u0041>\", \"c\":[ ], \"d\" : [ true , null,-1.50e3 ], \"e\":{ } "
        "}");
    EXPECT_EQ(*Marshal(raw),
              R"({"a b":"x\"y } \u003c\u0041\u003e","c":[],"d":[true,null,-1.50e3],"e":{}})");
    // Indenting first drops the raw text's own spacing, so the layout matches that of ordinary
    // values.
    EXPECT_EQ(*MarshalIndent(raw),
              "{\n\t\"a b\": \"x\\\"y } \\u003c\\u0041\\u003e\",\n\t\"c\": [],\n\t\"d\": [\n"
              "\t\ttrue,\n\t\tnull,\n\t\t-1.50e3\n\t],\n\t\"e\": {}\n}");
    EXPECT_EQ(*Marshal(Raw("\"\xe2\x80\xa9\"")), R"("\u2029")");
    // A Raw without text still has to produce valid JSON, hence null.
    EXPECT_EQ(*Marshal(Raw()), "null");

    // The object breaks off after its colon. The error from this one element fails the whole
    // vector and carries the wrapper text for raw values.
    auto bad = Marshal(std::vector<Raw>{Raw("{\"a\":")});
    ASSERT_FALSE(bad);
    EXPECT_EQ(
        bad.error().Message(),
        "json: error calling MarshalJSON for type json.RawMessage: unexpected end of JSON input");
}

}  // namespace
}  // namespace tarnholt::json
