// Decoding straight from the text: what the one-pass reader must get right
// beyond the rules in unmarshal_test.cpp (depth, large objects, container
// sizes, rounding, the Value interface custom codecs use).
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "json/json.h"
#include "records.h"

namespace tarnholt::json {
namespace testing {

// A custom codec reading through the Value interface: it keeps the kind,
// the text as written and the decoded string of whatever it is given.
struct Seen {
    std::string kind;
    std::string text;
    std::string decoded;
    bool operator==(const Seen&) const = default;
};

// Fails the whole document when it reads "bad", as a time that is no time
// does.
struct Strict {
    std::string text;
    bool operator==(const Strict&) const = default;
};

struct Entry {
    std::string name;
    Strict check;
    std::int64_t count = 0;
    static constexpr auto JsonFields() {
        return std::make_tuple(Field("name", &Entry::name), Field("check", &Entry::check),
                               Field("count", &Entry::count));
    }
    bool operator==(const Entry&) const = default;
};

struct Holder {
    std::int64_t first = 0;
    std::vector<Entry> entries;
    List<Strict> checks;
    std::map<std::string, Strict> by_name;
    std::int64_t last = 0;
    static constexpr auto JsonFields() {
        return std::make_tuple(Field("first", &Holder::first), Field("entries", &Holder::entries),
                               Field("checks", &Holder::checks), Field("by_name", &Holder::by_name),
                               Field("last", &Holder::last));
    }
    bool operator==(const Holder&) const = default;
};

}  // namespace testing

template <>
struct Codec<testing::Strict> {
    static Status Write(Writer& w, const testing::Strict& v) {
        w.String(v.text);
        return {};
    }
    static Status Read(const Value& j, testing::Strict& out, ReadContext& ctx) {
        if (!j.IsString()) {
            ctx.TypeMismatch(j, "Strict");
            return {};
        }
        if (j.String() == "bad") return Fail("strict: bad value", ErrorKind::kInvalid);
        j.ReadString(out.text);
        return {};
    }
};

template <>
struct Codec<testing::Seen> {
    static Status Write(Writer& w, const testing::Seen& v) {
        w.String(v.text);
        return {};
    }
    static Status Read(const Value& j, testing::Seen& out, ReadContext&) {
        out.kind = std::string(j.KindName());
        out.text = std::string(j.Text());
        if (j.IsString()) {
            std::string buffer;
            out.decoded = std::string(j.StringView(buffer));
            EXPECT_EQ(j.String(), out.decoded);
        } else if (j.IsBool()) {
            out.decoded = j.Boolean() ? "yes" : "no";
        } else if (j.IsArray() || j.IsObject()) {
            out.decoded = std::to_string(j.size());
        }
        return {};
    }
};

namespace {

using testing::Seen;
using testing::Window;

TEST(JsonDecode, CustomCodecSeesKindTextAndDecodedValue) {
    std::vector<Seen> got;
    ASSERT_TRUE(Unmarshal(
        R"([ null, true,false , -1.5e3, "a\"\u00e9", "plain", [1, [2, 3]], {"k": {}, "k": 1} ])",
        got));
    const std::vector<Seen> want = {
        {"null", "null", ""},
        {"bool", "true", "yes"},
        {"bool", "false", "no"},
        {"number", "-1.5e3", ""},
        {"string", R"("a\"\u00e9")", "a\"\xc3\xa9"},
        {"string", R"("plain")", "plain"},
        {"array", "[1, [2, 3]]", "2"},
        {"object", R"({"k": {}, "k": 1})", "2"},  // repeated names counted
    };
    EXPECT_EQ(got, want);
}

TEST(JsonDecode, StepsOverDeepNestingAndKeepsItAsRaw) {
    const std::string deep =
        std::string(10000 - 2, '[') + "{}" + std::string(10000 - 2, ']');  // 9999 deep
    testing::Profile got;
    ASSERT_TRUE(
        Unmarshal(R"({"unknown": )" + deep + R"(, "extra": )" + deep + R"(, "memory": 7})", got));
    EXPECT_EQ(got.memory, 7);
    EXPECT_EQ(got.extra.Text(), deep);

    std::vector<Raw> list;
    ASSERT_TRUE(Unmarshal("[" + deep + ", 1]", list));
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].Text(), deep);
}

TEST(JsonDecode, LargeObjectsDecodeEveryRepeatedName) {
    // Many members in falling order, every name twice; the second value
    // counts.
    std::string text = "{";
    std::map<std::string, std::int64_t> want;
    for (int round = 0; round < 2; ++round) {
        for (int i = 99; i >= 0; --i) {
            std::string name = "k" + std::to_string(i);
            text += (text.size() > 1 ? "," : "") +
                    ("\"" + name + "\":" + std::to_string(i * 10 + round));
            want[name] = i * 10 + round;
        }
    }
    text += "}";
    std::map<std::string, std::int64_t> got{{"kept", 1}};
    ASSERT_TRUE(Unmarshal(text, got));
    want["kept"] = 1;
    EXPECT_EQ(got, want);

    // The same in a record: a repeated member whose first value is a
    // mismatch, reported though a later value decodes.
    Window w;
    auto st =
        Unmarshal(R"({"height":"x","a":1,"b":2,"c":3,"d":4,"e":5,"f":6,"g":7,"h":8,"i":9,"j":10,)"
                  R"("k":11,"l":12,"m":13,"n":14,"o":15,"p":16,"q":17,"height":5})",
                  w);
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().Message(),
              "json: cannot unmarshal string into Go struct field Window.height of type int32");
    EXPECT_EQ(w.height, 5);
}

TEST(JsonDecode, ListsTakeTheArraysSize) {
    // Existing elements are decoded into, as Go does for a slice: the [] that
    // is no int leaves the 9 it found.
    std::vector<std::vector<int>> got = {{9, 9, 9}, {9}, {9}, {9}, {9}};
    auto st = Unmarshal("[[], [1], [1, 2, 3, 4], [[]]]", got);
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().Message(), "json: cannot unmarshal array into Go value of type int32");
    EXPECT_EQ(got, (std::vector<std::vector<int>>{{}, {1}, {1, 2, 3, 4}, {9}}));

    std::vector<bool> bits = {true, true, true};
    ASSERT_TRUE(Unmarshal("[false, true]", bits));
    EXPECT_EQ(bits, (std::vector<bool>{false, true}));
}

TEST(JsonDecode, AFailingValueStopsTheDecodeWhereItStands) {
    // What stands before the failure in the document is decoded, nothing
    // after it; a list keeps the failing element and gets no later one.
    using testing::Entry;
    using testing::Holder;
    using testing::Strict;
    const char* bad = "strict: bad value";
    const Holder three{.entries = {{"x", {"x"}, 7}, {"y", {"y"}, 8}, {"z", {"z"}, 9}}};
    struct Case {
        const char* in;
        Holder start;
        Holder want;
        const char* error;
    };
    const Case cases[] = {
        {R"({"first":1,"entries":[{"name":"a","check":"ok","count":1},{"name":"b","check":"bad","count":2},)"
         R"({"name":"c"}],"last":9})",
         {},
         {.first = 1, .entries = {{"a", {"ok"}, 1}, {"b", {}, 0}}},
         bad},
        {R"({"entries":[{"count":2,"check":"bad","name":"b"}],"first":1})",
         {},
         {.entries = {{"", {}, 2}}},
         bad},
        {R"({"checks":["ok","bad","ok"],"last":9})", {}, {.checks = {Strict{"ok"}, Strict{}}}, bad},
        {R"({"by_name":{"c":"ok","b":"bad","a":"ok"}})", {}, {.by_name = {{"c", {"ok"}}}}, bad},
        // Elements it already had are decoded into, and stay when it fails.
        {R"({"entries":[{"name":"a"},{"check":"bad","name":"b"}]})",
         three,
         {.entries = {{"a", {"x"}, 7}, {"y", {"y"}, 8}, {"z", {"z"}, 9}}},
         bad},
        {R"({"entries":[{"name":"a"}]})", three, {.entries = {{"a", {"x"}, 7}}}, nullptr},
        // A mismatch is no failure: everything else is decoded.
        {R"({"entries":[{"name":1,"count":2},{"name":"c"}],"last":9})",
         {},
         {.entries = {{"", {}, 2}, {"c", {}, 0}}, .last = 9},
         "json: cannot unmarshal number into Go struct field Entry.entries.name of type string"},
    };
    for (const auto& c : cases) {
        Holder got = c.start;
        auto st = Unmarshal(c.in, got);
        if (c.error) {
            ASSERT_FALSE(st) << c.in;
            EXPECT_EQ(st.error().Message(), c.error);
        } else {
            EXPECT_TRUE(st) << c.in;
        }
        EXPECT_EQ(got, c.want) << c.in;
    }
}

TEST(JsonDecode, NumbersFollowStrconv) {
    // float32 is rounded once, from the decimal text, as ParseFloat(s, 32)
    // does (rounding through double would give 1).
    float f = 0;
    ASSERT_TRUE(Unmarshal("1.00000005960464477550", f));
    EXPECT_EQ(f, 1.00000011920928955078125f);
    ASSERT_TRUE(Unmarshal("1e-46", f));
    EXPECT_EQ(f, 0.0f);
    auto st = Unmarshal("3.4028236e38", f);
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().Message(),
              "json: cannot unmarshal number 3.4028236e38 into Go value of type float32");
    double d = 0;
    ASSERT_TRUE(Unmarshal("5e-324", d));
    EXPECT_EQ(d, 4.9406564584124654e-324);

    std::uint32_t u = 4;
    st = Unmarshal("-0", u);
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().Message(),
              "json: cannot unmarshal number -0 into Go value of type uint32");
    EXPECT_EQ(u, 4u);
    std::int8_t i = 4;
    ASSERT_TRUE(Unmarshal("-0", i));
    EXPECT_EQ(i, 0);
}

}  // namespace
}  // namespace tarnholt::json
