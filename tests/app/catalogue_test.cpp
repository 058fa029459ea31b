#include <gtest/gtest.h>

#include "app_fixture.h"

namespace tarnholt::app {
namespace {

class CatalogueTest : public ::testing::Test, public AppFixture {
protected:
    std::string url(const std::string& path) const { return net.Base() + path; }
    std::vector<std::string> ids(const std::vector<model::Client>& list) {
        std::vector<std::string> out;
        for (const auto& c : list) out.push_back(c.Id);
        return out;
    }
};

TEST_F(CatalogueTest, NoAuthorisedSessionMeansNoCatalogue) {
    app->UpdateConfig([&](model::Config& c) { c.ExtraClients.push_back(url("/extra.json")); });
    auto list = app->LoadClientList();
    ASSERT_FALSE(list);
    EXPECT_EQ(list.error().message(), "no client urls");
    EXPECT_EQ(app->findClient("rpg").error().message(), "no client list");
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
        c.ExtraClients.push_back(url("/extra.json"));
        c.LastClient = "pvp";
    });
    SignInAndAuthorise("ann", {url("/a.json"), url("/b.json")});

    auto answer = app->LoadClientList();
    ASSERT_TRUE(answer) << answer.error().message();
    EXPECT_EQ(ids(answer->List), (std::vector<std::string>{"rpg", "pvp", "rpg", "test"}));
    EXPECT_EQ(answer->Selected, "pvp");
    EXPECT_EQ(answer->List[0].RecommendedMemory, 1024);
    EXPECT_EQ(answer->List[0].ListImage, "bg.png");
    EXPECT_EQ(answer->List[1].RecommendedMemory, 3072);
    EXPECT_EQ(answer->List[1].ListImage, "pvp.png");
    EXPECT_EQ(app->findClient("rpg")->Name, "");  // the first entry wins
    EXPECT_EQ(app->findClient("nope").error().message(), "no client nope");

    // A last client that is gone selects nothing.
    app->UpdateConfig([](model::Config& c) { c.LastClient = "gone"; });
    EXPECT_EQ(app->LoadClientList()->Selected, "");
}

TEST_F(CatalogueTest, OneFailingDocumentFailsTheLoadAndTheNextCallTriesAgain) {
    net.SetDocument("/a.json", 200, R"([{"id":"rpg"}])");
    net.SetDocument("/b.json", 200, R"({"not":"a list"})");
    SignInAndAuthorise("ann", {url("/a.json"), url("/b.json")});

    auto failed = app->LoadClientList();
    ASSERT_FALSE(failed);
    EXPECT_TRUE(failed.error().message().starts_with("invalid json from GET " + url("/b.json") +
                                                     " with code 200: "))
        << failed.error().message();
    EXPECT_TRUE(log.Contains("client list load error: invalid json from GET " + url("/b.json")));

    net.SetDocument("/b.json", 200, R"([{"id":"pvp"}])");
    auto loaded = app->LoadClientList();
    ASSERT_TRUE(loaded) << loaded.error().message();
    EXPECT_EQ(ids(loaded->List), (std::vector<std::string>{"rpg", "pvp"}));
}

TEST_F(CatalogueTest, AnEmptyCatalogueIsAnError) {
    net.SetDocument("/a.json", 200, "[]");
    SignInAndAuthorise("ann", {url("/a.json")});
    auto list = app->LoadClientList();
    ASSERT_FALSE(list);
    EXPECT_EQ(list.error().message(), "client list is empty");
}

TEST_F(CatalogueTest, GenericExchangesForThePage) {
    net.SetDocument("/news.json", 200, R"({"news":[]})");
    auto got = app->HttpReq({url("/news.json"), "", {}, ""});
    ASSERT_TRUE(got);
    EXPECT_EQ(got->Code, 200);
    EXPECT_EQ(got->Body, R"({"news":[]})");
    EXPECT_TRUE(
        net.RequestsTo("/news.json")[0].headers["User-Agent"].starts_with("Tarnholt Launcher "));

    auto missing = app->HttpReq({url("/missing"), "", {}, ""});
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->Code, 404);

    auto posted = app->HttpReq({url("/api/logout"), "POST", {{"x-custom", "1"}}, "plain text"});
    ASSERT_TRUE(posted);
    auto seen = net.RequestsTo("/api/logout").at(0);
    EXPECT_EQ(seen.body, "plain text");
    EXPECT_EQ(seen.headers.count("Content-Type"), 0u);
    EXPECT_EQ(seen.headers["X-Custom"], "1");

    auto unreachable = app->HttpReq({"http://127.0.0.1:1/x", "", {}, ""});
    ASSERT_FALSE(unreachable);
    EXPECT_TRUE(unreachable.error().message().starts_with("Get \"http://127.0.0.1:1/x\": "));
}

}  // namespace
}  // namespace tarnholt::app
