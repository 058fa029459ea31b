/*
 * Checks the writer that passes each block to several outputs and carries on when one of them
 * fails. Every output must get the whole block, and closing must likewise reach the outputs behind
 * a failing one. The caller gets one combined result: the largest count and the first error in
 * output order.
 */
#include "logger/tee_writer.h"

#include <gtest/gtest.h>

#include "fakes.h"

namespace tarnholt::logger {
namespace {

// Reports what it is told to, and remembers what it was handed.
class ScriptedWriter : public WriteCloser {
public:
    // The count is reported as given, whatever the block's length, so a test can stage short
    // writes.
    ScriptedWriter(std::size_t count, std::optional<Error> error,
                   std::optional<Error> close_error = {})
        : count_(count), error_(std::move(error)), close_error_(std::move(close_error)) {}
    Progress<std::size_t> Write(std::string_view block) override {
        // Recorded before any failure is returned, so a test can tell a failed output from a
        // skipped one.
        received += block;
        if (error_) return {count_, Fail(*error_)};
        return {count_, {}};
    }
    Status Close() override {
        closed = true;
        if (close_error_) return Fail(*close_error_);
        return {};
    }
    std::string received;
    bool closed = false;

private:
    std::size_t count_;
    std::optional<Error> error_;
    std::optional<Error> close_error_;
};

// Failures sit at both ends with a working output between them, so stopping at the first error
// would be noticed.
TEST(FailSafeTee, EveryOutputGetsTheBlockDespiteFailures) {
    auto first = std::make_shared<ScriptedWriter>(0, Error("disk full"), Error("close one"));
    auto whole = std::make_shared<testing::MemoryWriter>();
    auto partial = std::make_shared<ScriptedWriter>(3, Error("console gone"), Error("close three"));
    FailSafeTeeWriterCloser tee({first, whole, partial});

    // The outputs report 0, 10 and 3 bytes, hence 10 in the combined result.
    Progress<std::size_t> result = tee.Write("hello log\n");
    EXPECT_EQ(first->received, "hello log\n");
    EXPECT_EQ(whole->Text(), "hello log\n");
    EXPECT_EQ(partial->received, "hello log\n");
    EXPECT_EQ(result.count, 10u);  // the largest count, not the first or last
    ASSERT_FALSE(result.status);
    EXPECT_EQ(result.status.error().Message(), "disk full");  // the first error in order

    // The third output must be closed although the first reports an error, and that first error is
    // the one returned.
    Status closed = tee.Close();
    EXPECT_TRUE(first->closed);
    EXPECT_TRUE(partial->closed);
    ASSERT_FALSE(closed);
    EXPECT_EQ(closed.error().Message(), "close one");
}

// Success of the first output must not hide the error of the second, even though the count of 4
// covers the whole block.
TEST(FailSafeTee, ErrorFromALaterOutputIsReported) {
    auto ok = std::make_shared<testing::MemoryWriter>();
    auto failing = std::make_shared<ScriptedWriter>(2, Error("later"));
    FailSafeTeeWriterCloser tee({ok, failing});
    Progress<std::size_t> result = tee.Write("abcd");
    EXPECT_EQ(result.count, 4u);
    ASSERT_FALSE(result.status);
    EXPECT_EQ(result.status.error().Message(), "later");
}

}  // namespace
}  // namespace tarnholt::logger
