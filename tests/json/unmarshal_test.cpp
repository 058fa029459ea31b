// Expected errors are the ones Go's json.Unmarshal gives for the same input
// (Go names types with their package, e.g. main.Window, where we say Window).
#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "json/json.h"
#include "records.h"

namespace tarnholt::json {
namespace testing {

// None of the members has kOmitEmpty, which matters for writing and not here. The one-byte member
// gives range errors with small numbers, and "Theme" is the one name declared with a capital, so
// that folding is tested in both directions.
struct Config {
    bool auto_login = false;
    std::int64_t memory = 0;
    std::uint8_t small = 0;
    std::string name;
    double scale = 0;
    std::map<std::string, std::int32_t> ports;
    std::vector<std::string> tags;
    List<Mod> mods;
    std::optional<std::string> token;
    Window win;
    Raw extra;
    std::string theme;
    static constexpr auto JsonFields() {
        return std::make_tuple(Field("Theme", &Config::theme),
                               Field("auto_login", &Config::auto_login),
                               Field("memory", &Config::memory), Field("small", &Config::small),
                               Field("name", &Config::name), Field("scale", &Config::scale),
                               Field("ports", &Config::ports), Field("tags", &Config::tags),
                               Field("mods", &Config::mods), Field("token", &Config::token),
                               Field("window", &Config::win), Field("extra", &Config::extra));
    }
    bool operator==(const Config&) const = default;
};

}  // namespace testing
namespace {

using testing::Config;
using testing::Mod;

// The starting point for most tests: members hold recognisable values, so one that was wrongly
// reset or overwritten differs from a fresh Filled(). The members not set here keep their
// defaults.
Config Filled() {
    Config c;
    c.memory = 42;
    c.name = "keep";
    c.scale = 2;
    c.ports = {{"z", 26}};
    c.tags = {"t"};
    c.mods = {Mod{"m", ""}};
    c.token = "tok";
    c.win = {1, 2};
    return c;
}

// A mismatch does not stop the decode. The remaining members are still read, and the first
// mismatch is returned at the end, so a failed Unmarshal can leave a target that is partly
// updated.
TEST(JsonUnmarshal, TypeMismatchSkipsMemberDecodesRestAndReportsFirst) {
    struct Case {
        const char* in;
        const char* error;
        // Applied to a fresh Filled() to build the expected record. A nullptr means the record
        // must come out exactly as it went in.
        std::function<void(Config&)> rest;  // what the other members became
    };
    // Integers accept no fraction or exponent, so 1e3 is refused although its value is whole, and
    // an unsigned member refuses even -0. The message names the innermost record and then the full
    // path, hence "Window.window.width". For a bad element or map value the type is that of the
    // element, but the path stops at the container.
    const Case cases[] = {
        {R"({"auto_login":"yes","memory":5,"name":"n"})",
         "json: cannot unmarshal string into Go struct field Config.auto_login of type bool",
         [](Config& c) { c.memory = 5, c.name = "n"; }},
        {R"({"memory":1.5,"name":"n","auto_login":true})",
         "json: cannot unmarshal number 1.5 into Go struct field Config.memory of type int64",
         [](Config& c) { c.name = "n", c.auto_login = true; }},
        {R"({"memory":1e3})",
         "json: cannot unmarshal number 1e3 into Go struct field Config.memory of type int64",
         nullptr},
        {R"({"small":300})",
         "json: cannot unmarshal number 300 into Go struct field Config.small of type uint8",
         nullptr},
        {R"({"small":-1})",
         "json: cannot unmarshal number -1 into Go struct field Config.small of type uint8",
         nullptr},
        {R"({"small":-0})",
         "json: cannot unmarshal number -0 into Go struct field Config.small of type uint8",
         nullptr},
        {R"({"scale":1e400})",
         "json: cannot unmarshal number 1e400 into Go struct field Config.scale of type float64",
         nullptr},
        {R"({"window":{"width":"wide","height":7}})",
         "json: cannot unmarshal string into Go struct field Window.window.width of type int32",
         [](Config& c) { c.win.height = 7; }},
        {R"({"window":[1]})",
         "json: cannot unmarshal array into Go struct field Config.window of type Window", nullptr},
        {R"({"ports":{"a":"x"}})",
         "json: cannot unmarshal string into Go struct field Config.ports of type int32",
         [](Config& c) { c.ports["a"] = 0; }},
        {R"({"ports":[]})",
         "json: cannot unmarshal array into Go struct field Config.ports of type map[string]int32",
         nullptr},
        {R"({"tags":["a",1]})",
         "json: cannot unmarshal number into Go struct field Config.tags of type string",
         [](Config& c) {
             // The element that failed still takes its place as an empty string, so the list has
             // length 2. The "t" from Filled() is gone because the array replaces the old content.
             c.tags = {"a", ""};
         }},
        {R"({"tags":{}})",
         "json: cannot unmarshal object into Go struct field Config.tags of type []string",
         nullptr},
        {R"({"mods":[{"name":"a"},"b"]})",
         "json: cannot unmarshal string into Go struct field Config.mods of type Mod",
         [](Config& c) {
             // As with tags, the string that is no Mod leaves a default Mod in its slot, and the
             // list keeps the length of the array.
             c.mods = {Mod{"a", ""}, Mod{}};
         }},
        {R"({"name":{}})",
         "json: cannot unmarshal object into Go struct field Config.name of type string", nullptr},
        {R"({"token":5})",
         "json: cannot unmarshal number into Go struct field Config.token of type string", nullptr},
        // Go reports the first in the document.
        {R"({"name":true,"auto_login":"x","memory":7})",
         "json: cannot unmarshal bool into Go struct field Config.name of type string",
         [](Config& c) { c.memory = 7; }},
        {R"([1])", "json: cannot unmarshal array into Go value of type Config", nullptr},
    };
    for (const auto& c : cases) {
        // Both got and want start from a new Filled() in each round, so no case sees what an
        // earlier one decoded.
        Config got = Filled();
        auto st = Unmarshal(c.in, got);
        ASSERT_FALSE(st) << c.in;
        EXPECT_EQ(st.error().Message(), c.error);
        EXPECT_TRUE(st.error().Is(ErrorKind::kInvalid));
        Config want = Filled();
        // An empty std::function throws when it is called, so the nullptr cases must be skipped
        // here.
        if (c.rest) c.rest(want);
        EXPECT_EQ(got, want) << c.in;
    }
}

// The same facts as in the message, but as separate fields: value is the JSON kind, record is the
// innermost record, field is the path from the top, and type is what the member wanted.
TEST(JsonUnmarshal, TypeErrorDetailNamesThePlace) {
    Config got;
    auto st = Unmarshal(R"({"window":{"height":"x"}})", got);
    ASSERT_FALSE(st);
    const auto* detail = st.error().As<TypeError>();
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(detail->value, "string");
    EXPECT_EQ(detail->record, "Window");
    EXPECT_EQ(detail->field, "window.height");
    EXPECT_EQ(detail->type, "int32");
}

// Folding applies inside nested records too, so "WIDTH" sets the width and the height keeps its 2.
// The key "memory_x" must not match by its prefix, and an unknown key has its value skipped
// however deep it is.
TEST(JsonUnmarshal, MatchesNamesCaseInsensitivelyAndIgnoresUnknown) {
    Config got = Filled();
    ASSERT_TRUE(Unmarshal(R"({"AUTO_LOGIN":true,"Memory":9,"NaMe":"x","Window":{"WIDTH":3},)"
                          R"("unknown":{"deep":[1,2]},"memory_x":1})",
                          got));
    Config want = Filled();
    want.auto_login = true;
    want.memory = 9;
    want.name = "x";
    want.win.width = 3;
    EXPECT_EQ(got, want);
}

// Decoding the occurrences one after another has two effects: a later good value does not cancel
// an earlier error, and a later bad value does not undo an earlier good one.
TEST(JsonUnmarshal, EveryOccurrenceOfAKeyIsDecodedInDocumentOrder) {
    struct Case {
        const char* in;
        const char* error;  // nullptr: none
        std::function<void(Config&)> rest;
    };
    // Traced for ports: {"z":26} gains a=1 and b=2 from the first object, then the bad "x" sets a
    // to 0 while b and z stay. An array replaces instead, so three tags followed by one leave one.
    const Case cases[] = {
        {R"({"memory":1,"memory":3})", nullptr, [](Config& c) { c.memory = 3; }},
        {R"({"memory":"x","memory":3})",
         "json: cannot unmarshal string into Go struct field Config.memory of type int64",
         [](Config& c) { c.memory = 3; }},
        {R"({"memory":3,"memory":1.5})",
         "json: cannot unmarshal number 1.5 into Go struct field Config.memory of type int64",
         [](Config& c) { c.memory = 3; }},
        {R"({"name":true,"name":"ok"})",
         "json: cannot unmarshal bool into Go struct field Config.name of type string",
         [](Config& c) { c.name = "ok"; }},
        // Two objects under one key make one record; a map keeps what it had.
        {R"({"window":{"width":5},"window":{"height":6}})", nullptr,
         [](Config& c) {
             // The record starts as {1, 2}. The first object sets the width to 5, the second sets
             // the height to 6 and leaves the width alone.
             c.win = {5, 6};
         }},
        {R"({"window":{"width":5},"window":null})", nullptr, [](Config& c) { c.win.width = 5; }},
        {R"({"ports":{"a":1,"b":2},"ports":{"a":"x"}})",
         "json: cannot unmarshal string into Go struct field Config.ports of type int32",
         [](Config& c) { c.ports["a"] = 0, c.ports["b"] = 2; }},
        {R"({"tags":["a","b","c"],"tags":["x"]})", nullptr, [](Config& c) { c.tags = {"x"}; }},
        // Keys that differ only in case name one member: the later one counts.
        {R"({"Theme":"dark","theme":"light"})", nullptr, [](Config& c) { c.theme = "light"; }},
        {R"({"THEME":"light","Theme":"dark"})", nullptr, [](Config& c) { c.theme = "dark"; }},
        {R"({"Theme":"dark","THEME":7})",
         "json: cannot unmarshal number into Go struct field Config.Theme of type string",
         [](Config& c) { c.theme = "dark"; }},
    };
    for (const auto& c : cases) {
        Config got = Filled();
        auto st = Unmarshal(c.in, got);
        if (c.error) {
            ASSERT_FALSE(st) << c.in;
            EXPECT_EQ(st.error().Message(), c.error);
        } else {
            EXPECT_TRUE(st) << c.in;
        }
        Config want = Filled();
        // Called without a check, unlike in the mismatch test, so a new case in this table needs a
        // function even if nothing changes.
        c.rest(want);
        EXPECT_EQ(got, want) << c.in;
    }

    // A map's value is decoded fresh each time, not merged.
    std::map<std::string, testing::Window> windows;
    ASSERT_TRUE(Unmarshal(R"({"a":{"width":1},"a":{"height":2}})", windows));
    // The second "a" gives just a height, so the width is 0. With merging it would be the 1 from
    // the first.
    EXPECT_EQ(windows["a"], (testing::Window{0, 2}));
}

TEST(JsonUnmarshal, KeysFoldAsGoFoldsThem) {
    // Beyond ASCII case, Go folds U+017F (long s) to s and U+212A (Kelvin
    // sign) to k, and no other letter to an ASCII one. `true` fits none of
    // these members, so the error names the member a key reached.
    struct Case {
        std::string key;
        const char* field;  // "": none
    };
    // The literals are split after the hex bytes because a C++ hex escape takes in as many hex
    // digits as follow, and C, A and E are hex digits. The cases without a field swap the two
    // signs, giving "kcale" and "tosen", or change the length, giving "scal" and "scales".
    const Case cases[] = {
        {"SCALE", "scale"},
        {"\\u017fcale", "scale"},
        {"\xc5\xbf"
         "CALE",
         "scale"},
        {"mod\\u017f", "mods"},
        {"to\\u212aen", "token"},
        {"TO\xe2\x84\xaa"
         "EN",
         "token"},
        {"\\u212acale", ""},
        {"to\\u017fen", ""},
        {"\\u017fcal", ""},
        {"\\u017fcale\\u017f", ""},
        {"scal\\u00e9", ""},
        {"w\\u0130ndow", ""},  // dotted capital I
        {"w\\u0131ndow", ""},  // dotless i
    };
    for (const auto& c : cases) {
        Config got;
        auto st = Unmarshal(R"({")" + c.key + R"(":true})", got);
        // With no member reached, the key is unknown, its value is skipped and the decode
        // succeeds.
        if (*c.field == '\0') {
            EXPECT_TRUE(st) << c.key;
            continue;
        }
        ASSERT_FALSE(st) << c.key;
        // This assertion has to come before the next line, which dereferences the pointer.
        ASSERT_NE(st.error().As<TypeError>(), nullptr);
        EXPECT_EQ(st.error().As<TypeError>()->field, c.field) << c.key;
    }
}

// Null means "no value" for scalars and records, which keep what they had, but it empties vectors
// and maps, makes a List nil and resets an optional.
TEST(JsonUnmarshal, NullLeavesScalarsAndRecordsButEmptiesContainers) {
    Config got = Filled();
    ASSERT_TRUE(
        Unmarshal(R"({"auto_login":null,"memory":null,"name":null,"scale":null,"window":null,)"
                  R"("tags":null,"ports":null,"mods":null,"token":null})",
                  got));
    Config want = Filled();
    want.tags.clear();
    want.ports.clear();
    // Reset gives the nil state, which null must produce. An empty list that is not nil is what []
    // produces below.
    want.mods.Reset();
    want.token.reset();
    EXPECT_EQ(got, want);
    EXPECT_TRUE(got.mods.IsNil());

    // Missing members stay; a present optional is decoded into, an absent one made.
    ASSERT_TRUE(Unmarshal(R"({"token":"new","mods":[]})", got));
    EXPECT_EQ(got.token, "new");
    EXPECT_FALSE(got.mods.IsNil());
    EXPECT_EQ(got.memory, 42);
}

// The syntax of the whole text is checked before a member is decoded, so even {"a":1,} with its
// good first part leaves the record as it was. This is the difference from a type mismatch, which
// keeps the other members.
TEST(JsonUnmarshal, InvalidJsonFailsWithGoMessageAndLeavesTargetUntouched) {
    struct Case {
        std::string in;
        const char* error;
        std::size_t offset;
    };
    // The offset counts the bytes read, including the offending one: in {"a":1,} the closing brace
    // is byte 8. When the input ends too early, it is the length of the input. An end inside a
    // literal or number is reported as a space, as for "tru", but inside a string or container as
    // an unexpected end. A byte above ASCII is shown as the code point of the same value, so 0xC3
    // appears as U+00C3, encoded as C3 83.
    const Case cases[] = {
        {"", "unexpected end of JSON input", 0},
        {" ", "unexpected end of JSON input", 1},
        {"x", "invalid character 'x' looking for beginning of value", 1},
        {R"({"a":1)", "unexpected end of JSON input", 6},
        {R"({"a":1,})", "invalid character '}' looking for beginning of object key string", 8},
        {"[1,]", "invalid character ']' looking for beginning of value", 4},
        {"[1 2]", "invalid character '2' after array element", 4},
        {R"({"a" 1})", "invalid character '1' after object key", 6},
        {R"({"a":1 "b":2})", "invalid character '\"' after object key:value pair", 8},
        {"tru", "invalid character ' ' in literal true (expecting 'e')", 3},
        {"nul", "invalid character ' ' in literal null (expecting 'l')", 3},
        {"falsy", "invalid character 'y' in literal false (expecting 'e')", 5},
        {"1.", "invalid character ' ' after decimal point in numeric literal", 2},
        {"-", "invalid character ' ' in numeric literal", 1},
        {"01", "invalid character '1' after top-level value", 2},
        {"1e+", "invalid character ' ' in exponent of numeric literal", 3},
        {"\"abc", "unexpected end of JSON input", 4},
        {"\"a\tb\"", "invalid character '\\t' in string literal", 3},
        {R"("\x")", "invalid character 'x' in string escape code", 3},
        {R"("\u12g4")", "invalid character 'g' in \\u hexadecimal character escape", 6},
        {"{} x", "invalid character 'x' after top-level value", 4},
        {"'a'", "invalid character '\\'' looking for beginning of value", 1},
        {"\xc3\xa9", "invalid character '\xc3\x83' looking for beginning of value", 1},
        {std::string(1, '\0'), "invalid character '\\x00' looking for beginning of value", 1},
        {"[\x7f", "invalid character '\\x7f' looking for beginning of value", 2},
        {std::string(10001, '['), "invalid character '[' exceeded max depth", 10001},
    };
    for (const auto& c : cases) {
        Config got = Filled();
        auto st = Unmarshal(c.in, got);
        ASSERT_FALSE(st) << c.in;
        EXPECT_EQ(st.error().Message(), c.error);
        ASSERT_NE(st.error().As<SyntaxError>(), nullptr);
        EXPECT_EQ(st.error().As<SyntaxError>()->offset, c.offset) << c.in;
        EXPECT_EQ(got, Filled()) << c.in;
    }
}

// Bad text inside a string is repaired and does not fail the decode, while a number that does not
// fit its type does fail it.
TEST(JsonUnmarshal, DecodesStringsAndNumbersLikeGo) {
    // Replacement goes byte by byte, so a surrogate encoded in three bytes gives three U+FFFD. In
    // the escaped form, a lone surrogate gives one, and the escape after it is still read on its
    // own, which is why the A survives. The text with a NUL needs its explicit length of 3.
    const std::pair<std::string, std::string> strings[] = {
        {"\"a\xff\"", "a\xef\xbf\xbd"},  // ill-formed UTF-8 becomes U+FFFD
        {"\"\xed\xa0\x80\"", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},
        {R"("\ud83d\ude00")", "\xf0\x9f\x98\x80"},
        {R"("\ud800")", "\xef\xbf\xbd"},  // lone surrogates too
        {R"("\ud800\u0041")",
         "\xef\xbf\xbd"
         "A"},
        {R"("\ude00\ud83d")", "\xef\xbf\xbd\xef\xbf\xbd"},
        {R"("\u00e9\u0000")", std::string("\xc3\xa9\0", 3)},
        {R"("\/\"\\\b\f\n\r\t")", "/\"\\\b\f\n\r\t"},
    };
    for (const auto& [in, want] : strings) {
        std::string got;
        ASSERT_TRUE(Unmarshal(in, got)) << in;
        EXPECT_EQ(got, want) << in;
    }
    std::map<std::string, int> by_name;
    ASSERT_TRUE(Unmarshal("{\"k\xff\":1,\"\\u006b\":2}", by_name));
    EXPECT_EQ(by_name, (std::map<std::string, int>{{"k", 2}, {"k\xef\xbf\xbd", 1}}));

    // Too small rounds to zero; too large is a mismatch (see above).
    double d = 5;
    ASSERT_TRUE(Unmarshal("1e-400", d));
    EXPECT_EQ(d, 0);
    ASSERT_TRUE(Unmarshal("-1e-400", d));
    // Negative zero compares equal to 0, so the sign has to be tested on its own.
    EXPECT_TRUE(d == 0 && std::signbit(d));
    ASSERT_TRUE(Unmarshal("123456789012345678901234567890", d));
    EXPECT_EQ(d, 1.2345678901234568e+29);

    std::int64_t i = 0;
    // The smallest int64 has no positive counterpart, so code that parses the digits first and
    // negates afterwards would overflow here.
    ASSERT_TRUE(Unmarshal("-9223372036854775808", i));
    EXPECT_EQ(i, std::numeric_limits<std::int64_t>::min());
    // The first is one above the largest int64, the second has more digits than 64 bits can hold.
    // Both are decoded at the top level, so the message says "Go value" instead of naming a
    // member.
    for (const char* in : {"9223372036854775808", "123456789012345678901234567890"}) {
        auto st = Unmarshal(in, i);
        ASSERT_FALSE(st);
        EXPECT_EQ(st.error().Message(),
                  fmt::format("json: cannot unmarshal number {} into Go value of type int64", in));
    }
    std::uint64_t u = 0;
    // This is 2^64 - 1, which does not fit a signed 64-bit integer, so unsigned targets cannot be
    // parsed through one.
    ASSERT_TRUE(Unmarshal("18446744073709551615", u));
    EXPECT_EQ(u, std::numeric_limits<std::uint64_t>::max());
}

// A Raw member takes the exact bytes of the value, from its first character to its last. Spaces
// around the value are dropped, while spaces, number spelling and escapes inside it stay.
TEST(JsonUnmarshal, RawKeepsTheMemberTextAsWritten) {
    struct Case {
        const char* in;
        const char* raw;
    };
    // Null is stored as the text "null" and does not clear the member, unlike for the other
    // containers. Of two occurrences the later one replaces the earlier, even with other members
    // between them.
    const Case cases[] = {
        {R"({"extra": { "b" : [1, 2.50, 1e3], "a": "\u00e9" } })",
         R"({ "b" : [1, 2.50, 1e3], "a": "\u00e9" })"},
        {R"({"extra": null})", "null"},
        {R"({"extra": -0.0 })", "-0.0"},
        {R"({"e\u0078tra": [ ]})", "[ ]"},  // escaped member name
        {R"({"extra": {"x":1}, "window": {"width": 1}, "extra": "last"})", R"("last")"},
        {R"({"EXTRA": true})", "true"},
    };
    for (const auto& c : cases) {
        Config got;
        ASSERT_TRUE(Unmarshal(c.in, got)) << c.in;
        EXPECT_EQ(got.extra.Text(), c.raw) << c.in;
    }
    Config got;
    got.extra = Raw("1");
    ASSERT_TRUE(Unmarshal("{}", got));
    EXPECT_EQ(got.extra.Text(), "1");  // absent: unchanged

    // Raw inside containers, read at the top level.
    std::map<std::string, std::vector<Raw>> nested;
    ASSERT_TRUE(Unmarshal(R"({"k": [ {"a" : 1}, [ 2 ] ], "j": [ "s" ]})", nested));
    // Elements are cut out one by one: the space after the opening bracket and after the comma is
    // gone, but the spaces within {"a" : 1} and [ 2 ] remain.
    EXPECT_EQ(nested["k"], (std::vector<Raw>{Raw(R"({"a" : 1})"), Raw("[ 2 ]")}));
    EXPECT_EQ(nested["j"], std::vector<Raw>{Raw(R"("s")")});
}

}  // namespace
}  // namespace tarnholt::json
