/*
 * Checks that DoJson keeps decoding apart from the HTTP status: a JSON body fills the target even
 * on a 404, and a body that is not JSON gives an error naming the method, URL and code.
 */
#include <gtest/gtest.h>

#include <string>

#include "hreq/request.h"
#include "support/answer_server.h"

namespace tarnholt::hreq {
namespace {

using testing::Account;
using testing::AnswerServer;

TEST_F(AnswerServer, DoJsonDecodesWhateverTheStatus) {
    Answer(404, R"({"name":"missing","level":4})");
    Request req = Request::ReqTimeout(std::chrono::seconds(10));
    Account account;
    ASSERT_TRUE(req.SetUrl(server_.Url("/answer")).DoJson(account));
    EXPECT_EQ(req.Code(), 404);
    EXPECT_EQ(account.name, "missing");
    EXPECT_EQ(account.level, 4);
}

TEST_F(AnswerServer, DoJsonNamesTheExchangeWhenTheBodyIsNotJson) {
    const std::string html = "<html><body>Internal Server Error</body></html>";
    Answer(500, html, "text/html");
    Account account;
    // Decoding the same text directly supplies the expected inner message, so the test does not
    // depend on the decoder's wording.
    auto decoder_error = json::Unmarshal(html, account);
    ASSERT_FALSE(decoder_error);

    const std::string url = server_.Url("/answer");
    Request req = Request::ReqTimeout(std::chrono::seconds(10));
    auto done = req.SetUrl(url).DoJson(account);
    ASSERT_FALSE(done);
    EXPECT_EQ(done.error().Message(), "invalid json from GET " + url +
                                          " with code 500: " + decoder_error.error().Message());
    ASSERT_NE(done.error().Cause(), nullptr);
    EXPECT_EQ(done.error().Cause()->Message(), decoder_error.error().Message());
    EXPECT_EQ(req.Code(), 500);
    // The body is still there after the failed decode, for a caller who wants to show it.
    EXPECT_EQ(req.BodyStringSafe(), html);
}

}  // namespace
}  // namespace tarnholt::hreq
