/*
 * Tests how the application builds its client catalogue from several JSON documents, and the
 * general HTTP call offered to the page. Each test puts documents on the fake network, signs a
 * player in with their addresses and then loads the list. The sign-in has to come first, because
 * the addresses arrive with the session.
 */
#include <gtest/gtest.h>

#include "app_fixture.h"

namespace tarnholt::app {
namespace {

class CatalogueTest : public ::testing::Test, public AppFixture {
protected:
    std::string Url(const std::string& path) const { return net.Base() + path; }
    std::vector<std::string> Ids(const std::vector<model::Client>& list) {
        std::vector<std::string> out;
        for (const auto& c : list) out.push_back(c.id);
        return out;
    }
};

TEST_F(CatalogueTest, NoAuthorisedSessionMeansNoCatalogue) {
    // The extra address alone must not produce a list: without a session the load still fails.
    app->UpdateConfig([&](model::Config& c) { c.extra_clients.push_back(Url("/extra.json")); });
    auto list = app->LoadClientList();
    ASSERT_FALSE(list);
    EXPECT_EQ(list.error().Message(), "no client urls");
    EXPECT_EQ(app->FindClient("rpg").error().Message(), "no client list");
}

TEST_F(CatalogueTest, DocumentsAreJoinedInAddressOrderWithDefaults) {
    // The first document answers last, and with an error status: order and body are what count.
    net.SetDocument(
        "/a.json", 500,
        R"([{"id":"rpg","background":"bg.png"},{"id":"pvp","recommended_memory":3072,"list_image":"pvp.png"}])",
        std::chrono::milliseconds(300));
    net.SetDocument("/b.json", 200, R"([{"id":"rpg","name":"duplicate"}])");
    net.SetDocument("/extra.json", 200, R"([{"id":"test","port":25566}])");
    app->UpdateConfig([&](model::Config& c) {
        c.extra_clients.push_back(Url("/extra.json"));
        c.last_client = "pvp";
    });
    SignInAndAuthorise("ann", {Url("/a.json"), Url("/b.json")});

    auto answer = app->LoadClientList();
    ASSERT_TRUE(answer) << answer.error().Message();
    // Two entries from a.json, then b.json's, then the extra one. The second "rpg" shows that
    // duplicate ids stay in the list.
    EXPECT_EQ(Ids(answer->list), (std::vector<std::string>{"rpg", "pvp", "rpg", "test"}));
    EXPECT_EQ(answer->selected, "pvp");
    // "rpg" gives neither field, so its memory becomes 1024 and its list image is taken from its
    // background; "pvp" keeps its own values.
    EXPECT_EQ(answer->list[0].recommended_memory, 1024);
    EXPECT_EQ(answer->list[0].list_image, "bg.png");
    EXPECT_EQ(answer->list[1].recommended_memory, 3072);
    EXPECT_EQ(answer->list[1].list_image, "pvp.png");
    EXPECT_EQ(app->FindClient("rpg")->name, "");  // the first entry wins
    EXPECT_EQ(app->FindClient("nope").error().Message(), "no client nope");

    // A last client that is gone selects nothing.
    app->UpdateConfig([](model::Config& c) { c.last_client = "gone"; });
    EXPECT_EQ(app->LoadClientList()->selected, "");
}

TEST_F(CatalogueTest, OneFailingDocumentFailsTheLoadAndTheNextCallTriesAgain) {
    net.SetDocument("/a.json", 200, R"([{"id":"rpg"}])");
    // This is well-formed JSON but an object, and a document that is not an array is reported as
    // invalid too.
    net.SetDocument("/b.json", 200, R"({"not":"a list"})");
    SignInAndAuthorise("ann", {Url("/a.json"), Url("/b.json")});

    auto failed = app->LoadClientList();
    ASSERT_FALSE(failed);
    EXPECT_TRUE(failed.error().Message().starts_with("invalid json from GET " + Url("/b.json") +
                                                     " with code 200: "))
        << failed.error().Message();
    EXPECT_TRUE(log.Contains("client list load error: invalid json from GET " + Url("/b.json")));

    // Only the document changes here, with no new sign-in, so the success below shows that the
    // earlier failure was not kept.
    net.SetDocument("/b.json", 200, R"([{"id":"pvp"}])");
    auto loaded = app->LoadClientList();
    ASSERT_TRUE(loaded) << loaded.error().Message();
    EXPECT_EQ(Ids(loaded->list), (std::vector<std::string>{"rpg", "pvp"}));
}

TEST_F(CatalogueTest, AnEmptyCatalogueIsAnError) {
    net.SetDocument("/a.json", 200, "[]");
    SignInAndAuthorise("ann", {Url("/a.json")});
    auto list = app->LoadClientList();
    ASSERT_FALSE(list);
    EXPECT_EQ(list.error().Message(), "client list is empty");
}

TEST_F(CatalogueTest, GenericExchangesForThePage) {
    net.SetDocument("/news.json", 200, R"({"news":[]})");
    // An empty method means GET, as the error text at the end of this test shows.
    auto got = app->HttpReq({Url("/news.json"), "", {}, ""});
    ASSERT_TRUE(got);
    EXPECT_EQ(got->code, 200);
    EXPECT_EQ(got->body, R"({"news":[]})");
    EXPECT_TRUE(
        net.RequestsTo("/news.json")[0].headers["User-Agent"].starts_with("Tarnholt Launcher "));

    // An HTTP error status is still an answer with a code; only a failed exchange gives an error.
    auto missing = app->HttpReq({Url("/missing"), "", {}, ""});
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->code, 404);

    auto posted = app->HttpReq({Url("/api/logout"), "POST", {{"x-custom", "1"}}, "plain text"});
    ASSERT_TRUE(posted);
    auto seen = net.RequestsTo("/api/logout").at(0);
    EXPECT_EQ(seen.body, "plain text");
    // No content type is made up for a body when the caller names none.
    EXPECT_EQ(seen.headers.count("Content-Type"), 0u);
    EXPECT_EQ(seen.headers["X-Custom"], "1");

    // Nothing is expected to listen on port 1, so the connection itself fails.
    auto unreachable = app->HttpReq({"http://127.0.0.1:1/x", "", {}, ""});
    ASSERT_FALSE(unreachable);
    EXPECT_TRUE(unreachable.error().Message().starts_with("Get \"http://127.0.0.1:1/x\": "));
}

}  // namespace
}  // namespace tarnholt::app
