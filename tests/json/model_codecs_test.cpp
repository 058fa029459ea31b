// The codecs the model adds to the json package: times and protected texts,
// read from the text like any other value.
#include <string>

#include <gtest/gtest.h>

#include "json/json.h"
#include "model/protected_string.h"
#include "model/time_json.h"
#include "support/log_capture.h"

namespace tarnholt::json {
namespace testing {

// Both defaults differ from an empty value, so a null that leaves the member alone can be told
// from one that clears it. The time keeps its 5 seconds, while the token becomes empty.
struct Stamped {
    Time at = Time::FromUnix(5);
    model::ProtectedString token{"keep"};
    static constexpr auto JsonFields() {
        return std::make_tuple(Field("at", &Stamped::at), Field("token", &Stamped::token));
    }
};

}  // namespace testing
namespace {

using testing::Stamped;

TEST(JsonModelCodecs, TimeReadsRfc3339AndFailsTheDocumentOnAnythingElse) {
    Stamped s;
    ASSERT_TRUE(Unmarshal(R"({"at": null})", s));
    EXPECT_EQ(s.at, Time::FromUnix(5));
    // Escapes are decoded before the text is parsed.
    ASSERT_TRUE(Unmarshal(R"({"at": "2024-06-01T12:30:00.5\u002B02:00"})", s));
    // 12:30:00.5 at +02:00 is 10:30:00.5 UTC, which is 1717200000 for midnight plus 37800 seconds,
    // and half a second in nanoseconds. The offset is checked separately, as 2 * 3600.
    EXPECT_EQ(s.at, Time::FromUnix(1717237800, 500'000'000));
    EXPECT_EQ(s.at.offset, 7200);

    struct Case {
        const char* in;
        std::string error;
    };
    // The last expected message is taken from ParseRfc3339 itself, so the codec has to pass the
    // parser's error on unchanged, with no member name added.
    const Case cases[] = {
        {R"({"at": 5})", "Time.UnmarshalJSON: input is not a JSON string"},
        {R"({"at": ["2024-06-01T12:30:00Z"]})", "Time.UnmarshalJSON: input is not a JSON string"},
        {R"({"at": "yesterday"})", ParseRfc3339("yesterday").error().Message()},
    };
    for (const auto& c : cases) {
        Stamped got;
        auto st = Unmarshal(c.in, got);
        ASSERT_FALSE(st) << c.in;
        EXPECT_EQ(st.error().Message(), c.error);
    }
}

TEST(JsonModelCodecs, ProtectedStringNamesTheWrongKindAsGoDoes) {
    struct Case {
        const char* in;
        const char* kind;
    };
    const Case cases[] = {
        {"true", "bool"}, {"5", "number"}, {"{}", "object"}, {"[\"x\"]", "array"}};
    for (const auto& c : cases) {
        Stamped got;
        // Splices the value into a one-member document, for example {"token": 5}.
        auto st = Unmarshal(std::string(R"({"token": )") + c.in + "}", got);
        ASSERT_FALSE(st) << c.in;
        EXPECT_EQ(st.error().Message(),
                  fmt::format("json: cannot unmarshal {} into Go value of type string", c.kind));
    }

    Stamped got;
    // Unlike a plain std::string member, which null leaves as it was, a protected string is
    // cleared by null. The value is then set again so that the empty text below has something to
    // clear.
    ASSERT_TRUE(Unmarshal(R"({"token": null})", got));
    EXPECT_EQ(got.token.value, "");
    got.token.value = "keep";
    ASSERT_TRUE(Unmarshal(R"({"token": ""})", got));
    EXPECT_EQ(got.token.value, "");

    // A text that cannot be opened is dropped and logged, not an error.
    tarnholt::testing::LogCapture log;
    got.token.value = "keep";
    ASSERT_TRUE(Unmarshal(R"({"token": "not\u0020base64!"})", got));
    EXPECT_EQ(got.token.value, "");
    EXPECT_TRUE(log.Contains("ignored invalid protected string not base64!"))
        << ::testing::PrintToString(log.Messages());
}

}  // namespace
}  // namespace tarnholt::json
