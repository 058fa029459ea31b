#include "base/error.h"

#include <gtest/gtest.h>

namespace tarnholt {
namespace {

struct DocumentDetail : ErrorDetail {
    explicit DocumentDetail(std::string t) : type(std::move(t)) {}
    std::string type;
};

TEST(Error, KindAndDetailSurviveAnyDepthOfWrapping) {
    Error root("context canceled", ErrorKind::kCancelled);
    Error wrapped =
        Wrapf(Wrapf(root, "download {}: {}", "a.jar"), "load client files from cdn: {}");
    EXPECT_EQ(wrapped.Message(), "load client files from cdn: download a.jar: context canceled");
    EXPECT_TRUE(wrapped.Is(ErrorKind::kCancelled));
    EXPECT_FALSE(wrapped.Is(ErrorKind::kDeadlineExceeded));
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

}  // namespace
}  // namespace tarnholt
