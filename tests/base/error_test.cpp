/*
 * Checks that errors keep their meaning while they travel up through callers. Wrapping adds text
 * around a cause, and Is and As look through the whole chain for a kind or a typed detail. Result
 * and Status carry such errors, and the propagation macros return early with them, plain or
 * wrapped.
 */
#include "base/error.h"

#include <gtest/gtest.h>

namespace tarnholt {
namespace {

// A detail is looked up by its C++ type, so this struct is both the payload and the key for As.
struct DocumentDetail : ErrorDetail {
    explicit DocumentDetail(std::string t) : type(std::move(t)) {}
    std::string type;
};

TEST(Error, KindAndDetailSurviveAnyDepthOfWrapping) {
    Error root("context canceled", ErrorKind::kCancelled);
    // The last placeholder of each format takes the message of the wrapped error, after any
    // explicit arguments.
    Error wrapped =
        Wrapf(Wrapf(root, "download {}: {}", "a.jar"), "load client files from cdn: {}");
    EXPECT_EQ(wrapped.Message(), "load client files from cdn: download a.jar: context canceled");
    EXPECT_TRUE(wrapped.Is(ErrorKind::kCancelled));
    EXPECT_FALSE(wrapped.Is(ErrorKind::kDeadlineExceeded));
    // Kind() describes just the outermost error, which has no kind of its own here. Callers that
    // care about the cause must use Is().
    EXPECT_EQ(wrapped.Kind(), ErrorKind::kOther);

    Error doc =
        Error::WithDetail("cpapi error invalid_credentials", DocumentDetail("invalid_credentials"));
    Error outer = Wrapf(doc, "login: {}");
    EXPECT_EQ(outer.Message(), "login: cpapi error invalid_credentials");
    ASSERT_NE(outer.As<DocumentDetail>(), nullptr);
    EXPECT_EQ(outer.As<DocumentDetail>()->type, "invalid_credentials");
    EXPECT_EQ(root.As<DocumentDetail>(), nullptr);
    ASSERT_NE(outer.Cause(), nullptr);
    EXPECT_EQ(outer.Cause()->Message(), doc.Message());
}

TEST(Error, ResultCarriesValueOrError) {
    auto half = [](int v) -> Result<int> {
        if (v % 2) return Fail(Errorf("odd value {}", v));
        return v / 2;
    };
    EXPECT_EQ(*half(4), 2);
    ASSERT_FALSE(half(3));
    EXPECT_EQ(half(3).error().Message(), "odd value 3");
    EXPECT_EQ(fmt::format("{}", half(3).error()), "odd value 3");
}

Result<int> Half(int v) {
    if (v % 2) return Fail(Errorf("odd value {}", v));
    return v / 2;
}

// The first step passes its error on as it is, the second wraps it. 8 gives 4, then 2. 3 fails at
// once, while 6 gives 3 and fails in the second step with "second half of 6: odd value 3".
Result<int> Quarter(int v) {
    TARNHOLT_ASSIGN_OR_RETURN(int half, Half(v));
    TARNHOLT_ASSIGN_OR_RETURN(const int quarter, Half(half), "second half of {}: {}", v);
    return quarter;
}

Status CheckEven(int v, bool wrap) {
    if (wrap) {
        // The value of a successful Half is dropped, since only the error matters here.
        TARNHOLT_RETURN_IF_ERROR(Half(v), "check {}: {}", v);
    } else {
        TARNHOLT_RETURN_IF_ERROR(Half(v));
    }
    return {};
}

TEST(Error, PropagationReturnsTheFirstFailureWrappedAsAsked) {
    EXPECT_EQ(*Quarter(8), 2);
    EXPECT_EQ(Quarter(3).error().Message(), "odd value 3");
    const Error second = Quarter(6).error();
    EXPECT_EQ(second.Message(), "second half of 6: odd value 3");
    ASSERT_NE(second.Cause(), nullptr);
    EXPECT_EQ(second.Cause()->Message(), "odd value 3");

    EXPECT_TRUE(CheckEven(4, true));
    EXPECT_EQ(CheckEven(5, false).error().Message(), "odd value 5");
    EXPECT_EQ(CheckEven(5, true).error().Message(), "check 5: odd value 5");
}

TEST(Error, TransientKeepsTextAndKindsBelow) {
    // Transient adds a kind without hiding the one below, so both are found on the same error and
    // the text stays the same.
    Error stalled = Transient(Error("context canceled", ErrorKind::kCancelled));
    EXPECT_EQ(stalled.Message(), "context canceled");
    EXPECT_TRUE(stalled.Is(ErrorKind::kTransient));
    EXPECT_TRUE(stalled.Is(ErrorKind::kCancelled));
    EXPECT_TRUE(Wrapf(stalled, "download a.jar error: {}").Is(ErrorKind::kTransient));
    EXPECT_FALSE(Error("disk full").Is(ErrorKind::kTransient));
}

}  // namespace
}  // namespace tarnholt
