/*
 * Exercises how an App loads and saves launcher.json, using a real file in a temporary folder. A
 * test typically puts text in the file or lets the app write it, then compares the in-memory
 * snapshot, the bytes on disk and the captured log. UpdateConfig changes memory and SaveConfig
 * writes it out, while AppSetSettings does both in one call. Loading again builds a second App
 * over the same folder, which stands for a restart. XDG_CONFIG_HOME plays the part of the
 * signed-in user, because token protection depends on that folder.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <thread>

#include "app/app.h"
#include "platform/protect.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

namespace tarnholt::app {
namespace {

using testing::ReadFile;
using testing::WriteFile;

// GoogleTest builds a new fixture for each test, so the folder and log start fresh, but the
// environment variable belongs to the process and has to be set again in SetUp.
class ConfigStore : public ::testing::Test {
protected:
    // The final 1 makes setenv overwrite a value left by an earlier test, such as the other-user
    // folder; with 0 the old one would stay.
    void SetUp() override { ::setenv("XDG_CONFIG_HOME", (dir_ / "user").c_str(), 1); }

    // Does not touch the file first, so what a test wrote beforehand is what gets loaded; a later
    // call reads what an earlier App saved.
    std::unique_ptr<App> Load() {
        auto app = std::make_unique<App>(Home(), false, std::vector<std::string>{});
        app->LoadConfig();
        return app;
    }
    std::string Home() const { return dir_.Str(); }
    std::string File() const { return Home() + "/launcher.json"; }

    static model::Account Account(const std::string& name, const std::string& token,
                                  int64_t unix_seconds) {
        // The offset is given in seconds: 3 * 3600 is +03:00, which lets a test see whether the
        // offset survives saving.
        return {name, {token}, Time::FromUnix(unix_seconds, 0, 3 * 3600)};
    }

    testing::TempDir dir_;
    testing::LogCapture log_;
};

TEST_F(ConfigStore, AFileOfEmptyBracesLoadsDefaultsAndIsLeftAlone) {
    WriteFile(File(), "{}");
    auto app = Load();
    // Loading does not rewrite the file, so defaults for absent members reach the disk only with
    // the next save.
    EXPECT_EQ(ReadFile(File()), "{}");
    auto config = app->ConfigSnapshot();
    EXPECT_FALSE(config.auto_login);
    EXPECT_TRUE(config.accounts.IsNil());
    EXPECT_TRUE(config.client_options.empty());

    // The two values are auto_login and close_on_game_start, in that order. Saving writes the full
    // set of members, with the unfilled lists as null but the empty options map as {}.
    app->AppSetSettings({false, true});
    EXPECT_EQ(ReadFile(File()),
              "{\n\t\"auto_login\": false,\n\t\"close_on_game_start\": "
              "true,\n\t\"insecure_https\": false,\n"
              "\t\"accounts\": null,\n\t\"last_account\": \"\",\n\t\"last_client\": \"\",\n"
              "\t\"extra_clients\": null,\n\t\"client_options\": {}\n}");
}

TEST_F(ConfigStore, UndecodableFileIsLoggedAndReplacedAtTheNextSave) {
    // The text breaks off inside the literal true, so it is not valid JSON.
    WriteFile(File(), "{\"auto_login\": tru");
    auto app = Load();
    EXPECT_TRUE(log_.Contains("Error reading config file " + File() + ": "))
        << ::testing::PrintToString(log_.Messages());
    EXPECT_EQ(ReadFile(File()), "{\"auto_login\": tru");
    // The broken load does not block saving: the new settings go out as a complete document over
    // the damaged text.
    app->AppSetSettings({true, false});
    EXPECT_EQ(app->AppGetSettings().auto_login, true);
    EXPECT_NE(ReadFile(File()).find("\"auto_login\": true,\n\t\"close_on_game_start\": false"),
              std::string::npos);
}

TEST_F(ConfigStore, AMismatchedValueKeepsWhatDecodedAndKeysMatchAnyCase) {
    WriteFile(File(), R"({"AUTO_LOGIN": true, "close_on_game_start": "yes", "Last_Client": "rpg",
                         "client_options": {"rpg": {"memory": 4096, "full_screen": true}}})");
    auto app = Load();
    auto config = app->ConfigSnapshot();
    EXPECT_TRUE(config.auto_login);
    // The string "yes" cannot go into a bool, so the member keeps its default false while
    // last_client, which stands after it, is still read.
    EXPECT_FALSE(config.close_on_game_start);
    EXPECT_EQ(config.last_client, "rpg");
    EXPECT_EQ(config.client_options["rpg"].memory, 4096);
    EXPECT_TRUE(
        log_.Contains("Error reading config file " + File() + ": json: cannot unmarshal string"));
}

TEST_F(ConfigStore, ADamagedAccountLosesOnlyWhatStandsAfterTheDamage) {
    // The file as the launcher writes it; @name stands for name's protected token.
    const std::string intact = R"({
	"auto_login": true,
	"close_on_game_start": true,
	"insecure_https": true,
	"accounts": [
		{
			"username": "ann",
			"token": "@ann",
			"used": "2024-03-03T10:00:00+01:00"
		},
		{
			"username": "bob",
			"token": "@bob",
			"used": "2024-02-02T10:00:00+01:00"
		},
		{
			"username": "cy",
			"token": "@cy",
			"used": "2024-01-01T10:00:00+01:00"
		}
	],
	"last_account": "ann",
	"last_client": "rpg",
	"extra_clients": [
		"https://example.invalid/extra.json"
	],
	"client_options": {
		"rpg": {
			"full_screen": true
		}
	}
})";
    using model::Account;
    // Dereferences the parse result unchecked, so the texts passed here must be valid RFC 3339
    // times.
    const auto at = [](const char* text) { return *ParseRfc3339(text); };
    const Account ann{"ann", {"tok-ann"}, at("2024-03-03T10:00:00+01:00")};
    const Account bob{"bob", {"tok-bob"}, at("2024-02-02T10:00:00+01:00")};
    const Account cy{"cy", {"tok-cy"}, at("2024-01-01T10:00:00+01:00")};
    struct Case {
        std::string from, to;  // the damage
        std::vector<Account> accounts;
        bool later_members_kept;  // last_account and everything after accounts
        std::string error;
    };
    // A bad time or token ends decoding on the spot: with bob's token set to 5, ann is whole, bob
    // has only his name, and cy and the members after the list are absent. The settings before the
    // list stay. A number as username is milder: only that field is left empty, and bob's token,
    // cy and last_account are still read.
    const Case cases[] = {
        {"\"used\": \"2024-03-03T10:00:00+01:00\"",
         "\"used\": \"yesterday\"",
         {{"ann", {"tok-ann"}, {}}},
         false,
         ParseRfc3339("yesterday").error().Message()},
        {"\"token\": \"@bob\"",
         "\"token\": 5",
         {ann, {"bob", {}, {}}},
         false,
         "json: cannot unmarshal number into Go value of type string"},
        {"\"used\": \"2024-01-01T10:00:00+01:00\"",
         "\"used\": 5",
         {ann, bob, {"cy", {"tok-cy"}, {}}},
         false,
         "Time.UnmarshalJSON: input is not a JSON string"},
        // A value of the wrong type is skipped and the rest read.
        {"\"username\": \"bob\"",
         "\"username\": 7",
         {ann, {"", {"tok-bob"}, bob.used}, cy},
         true,
         "json: cannot unmarshal number into Go struct field Account.accounts.username of type "
         "string"},
    };
    for (const auto& c : cases) {
        std::string text = intact;
        ASSERT_NE(text.find(c.from), std::string::npos) << c.from;
        // The damage goes in before the tokens are protected, since c.from may name a placeholder
        // such as @bob, whose final text differs from run to run.
        text.replace(text.find(c.from), c.from.size(), c.to);
        for (const char* name : {"ann", "bob", "cy"}) {
            std::string placeholder = std::string("\"@") + name + "\"";
            // The case that damages bob's token has removed his placeholder, so a miss is expected
            // here and skipped.
            if (auto pos = text.find(placeholder); pos != std::string::npos)
                text.replace(pos, placeholder.size(),
                             "\"" + *platform::ProtectString(std::string("tok-") + name) + "\"");
        }
        WriteFile(File(), text);
        auto config = Load()->ConfigSnapshot();
        SCOPED_TRACE(c.to);
        // The log is shared by the cases, so their differing error texts are what ties a message
        // to its case.
        EXPECT_TRUE(log_.Contains("Error reading config file " + File() + ": " + c.error))
            << ::testing::PrintToString(log_.Messages());
        EXPECT_TRUE(config.auto_login);
        EXPECT_TRUE(config.close_on_game_start);
        EXPECT_TRUE(config.insecure_https);
        EXPECT_EQ(config.accounts.Items(), c.accounts);
        EXPECT_EQ(config.last_account, c.later_members_kept ? "ann" : "");
        EXPECT_EQ(config.last_client, c.later_members_kept ? "rpg" : "");
        EXPECT_EQ(config.extra_clients.size(), c.later_members_kept ? 1u : 0u);
        EXPECT_EQ(config.client_options.contains("rpg"), c.later_members_kept);
    }
}

TEST_F(ConfigStore, AccountsAreSavedMostRecentFirstWithProtectedTokens) {
    auto app = Load();
    app->UpdateConfig([](model::Config& c) {
        // Added oldest first, so the order in the file can only come from sorting on save. The
        // newer time, 1'700'000'100, is 2023-11-14T22:15:00Z, which the +03:00 offset turns into
        // 2023-11-15T01:15:00.
        c.accounts.push_back(Account("older", "tok-older", 1'700'000'000));
        c.accounts.push_back(Account("newer", "tok-newer", 1'700'000'100));
        // Default options: members left at zero or empty are omitted from the file, except
        // full_screen, which is written even when false.
        c.client_options["rpg"] = model::ClientOptions{};
        c.client_options["full"] = {
            2048, true, 1280, 720, "-Xss2m <&>", true, {{"shaders", false}}};
    });
    app->SaveConfig();
    std::string text = ReadFile(File());
    EXPECT_LT(text.find("\"username\": \"newer\""), text.find("\"username\": \"older\""));
    EXPECT_EQ(text.find("tok-"), std::string::npos);  // never in the clear
    EXPECT_NE(text.find("\"used\": \"2023-11-15T01:15:00+03:00\""), std::string::npos) << text;
    EXPECT_NE(text.find("\"rpg\": {\n\t\t\t\"full_screen\": false\n\t\t}"), std::string::npos)
        << text;
    EXPECT_NE(
        text.find("\"full\": {\n\t\t\t\"memory\": 2048,\n\t\t\t\"full_screen\": "
                  "true,\n\t\t\t\"width\": 1280,\n"
                  "\t\t\t\"height\": 720,\n\t\t\t\"java_args\": \"-Xss2m \\u003c\\u0026\\u003e\",\n"
                  "\t\t\t\"disable_auto_join\": true,\n\t\t\t\"switches\": {\n\t\t\t\t\"shaders\": "
                  "false\n"
                  "\t\t\t}\n\t\t}"),
        std::string::npos)
        << text;
    EXPECT_EQ(app->ConfigSnapshot().accounts[0].username, "newer");  // sorted in memory too

    // Saving again changes only the token texts.
    app->SaveConfig();
    std::string again = ReadFile(File());
    // Protecting the same token twice yields different text, so two saves of unchanged data are
    // not equal byte for byte.
    EXPECT_NE(text, again);
    // Cuts out the token values so the rest can be compared. The marker "token": " is 10
    // characters long, so at + 10 is the first character of the value and pos lands just past its
    // closing quote. With no marker left, the tail is appended and the result returned.
    auto without_tokens = [](std::string s) {
        std::string out;
        for (size_t pos = 0;;) {
            size_t at = s.find("\"token\": \"", pos);
            out += s.substr(pos, at == std::string::npos ? std::string::npos : at - pos);
            if (at == std::string::npos) return out;
            pos = s.find('"', at + 10) + 1;
        }
    };
    EXPECT_EQ(without_tokens(text), without_tokens(again));

    // Read back by the same user: tokens open, times and offsets kept.
    auto reloaded = Load()->ConfigSnapshot();
    // Fatal on a mismatch, because the next line indexes the list.
    ASSERT_EQ(reloaded.accounts.size(), 2u);
    EXPECT_EQ(reloaded.accounts[0], Account("newer", "tok-newer", 1'700'000'100));
    EXPECT_EQ(reloaded.client_options, app->ConfigSnapshot().client_options);
}

TEST_F(ConfigStore, OnlyItsOwnerMayReadTheSavedAccounts) {
    namespace fs = std::filesystem;
    // Masking with perms::all keeps only the nine rwx bits, so a 0600 file compares equal to owner
    // read plus write.
    const auto mode = [&] { return fs::status(File()).permissions() & fs::perms::all; };
    auto app = Load();
    app->SaveConfig();
    EXPECT_EQ(mode(), fs::perms::owner_read | fs::perms::owner_write);
    // A file an older build left readable to everyone is narrowed at the next save.
    fs::permissions(File(), fs::perms(0644), fs::perm_options::replace);
    // The mode must be set by the save itself: an overwrite that kept the existing 0644 would fail
    // here.
    app->SaveConfig();
    EXPECT_EQ(mode(), fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(ConfigStore, AnotherUsersTokensLoadEmptyButTheAccountsStay) {
    auto app = Load();
    app->UpdateConfig(
        [](model::Config& c) { c.accounts.push_back(Account("ann", "secret", 1'700'000'000)); });
    // The token is protected under the first user's folder, which the switch below takes away from
    // the next load.
    app->SaveConfig();

    ::setenv("XDG_CONFIG_HOME", (dir_ / "other-user").c_str(), 1);
    auto other = Load()->ConfigSnapshot();
    ASSERT_EQ(other.accounts.size(), 1u);
    EXPECT_EQ(other.accounts[0].username, "ann");
    // A token that cannot be opened does not end decoding as a malformed one does; it is emptied
    // and logged, and the name survives.
    EXPECT_EQ(other.accounts[0].token.value, "");
    EXPECT_TRUE(log_.Contains("ignored invalid protected string "));
    EXPECT_TRUE(log_.Contains(": decryptbytes: procdecryptdata: "));
}

TEST_F(ConfigStore, EmptiedListsBecomeEmptyListsNotNull) {
    // [] and null are kept apart: accounts arrives as an empty list and must be saved as [], not
    // turned into null.
    WriteFile(File(), R"({"accounts": [], "extra_clients": null})");
    auto app = Load();
    app->UpdateConfig([](model::Config& c) {
        c.extra_clients.push_back("https://example.invalid/extra.json");
        // The predicate matches every element, so the list that began as null is now empty but no
        // longer nil.
        EraseIf(c.extra_clients, [](const std::string&) { return true; });
    });
    app->SaveConfig();
    std::string text = ReadFile(File());
    EXPECT_NE(text.find("\"accounts\": [],"), std::string::npos) << text;
    EXPECT_NE(text.find("\"extra_clients\": [],"), std::string::npos) << text;
}

TEST_F(ConfigStore, FailuresAreLoggedAndNeverLeaveAPartialFile) {
    auto app = Load();
    std::string before = ReadFile(File());

    // Protection impossible (the user's config folder cannot exist): nothing written.
    WriteFile(dir_ / "blocker", "a file, not a folder");
    ::setenv("XDG_CONFIG_HOME", (dir_ / "blocker").c_str(), 1);
    // Changes memory only; this account stays there through both failed saves and is what the
    // final check looks for.
    app->UpdateConfig([](model::Config& c) { c.accounts.push_back(Account("ann", "secret", 1)); });
    // Tokens are protected while the document is built, so the failure comes before the file is
    // touched.
    app->SaveConfig();
    EXPECT_TRUE(log_.Contains("Error marshalling config: encryptbytes: procencryptdata: "));
    EXPECT_EQ(ReadFile(File()), before);

    // A file that cannot be replaced (a folder stands in its place): logged,
    // memory keeps the change, the next save tries again.
    ::setenv("XDG_CONFIG_HOME", (dir_ / "user").c_str(), 1);
    std::filesystem::remove(File());
    // The child keeps the folder non-empty, so a plain remove or rename cannot clear it out of the
    // way.
    std::filesystem::create_directories(File() + "/in-the-way");
    app->SaveConfig();
    EXPECT_TRUE(log_.Contains("Error saving config file " + File() + ": "));
    EXPECT_TRUE(std::filesystem::is_directory(File()));
    std::filesystem::remove_all(File());
    app->SaveConfig();
    EXPECT_NE(ReadFile(File()).find("\"username\": \"ann\""), std::string::npos);
}

TEST_F(ConfigStore, ConcurrentSavesEndWithTheLastChangeInAWholeFile) {
    auto app = Load();
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&app, i] {
            // For i + k of 0, 1, 2 and 3 the pairs are true/true, false/false, true/false and
            // false/true, so the 80 saves write differing contents.
            for (int k = 0; k < 10; ++k) app->AppSetSettings({(i + k) % 2 == 0, (i + k) % 3 == 0});
        });
    // Joining first makes the next call the last change for certain, and ends the threads' use of
    // app, which they hold by reference.
    for (auto& t : threads) t.join();
    app->AppSetSettings({true, true});
    auto reread = Load()->ConfigSnapshot();
    EXPECT_TRUE(reread.auto_login);
    EXPECT_TRUE(reread.close_on_game_start);
    // No temporary files left behind.
    int entries = 0;
    // Temporary files are recognised by the leading dot and the target's name; the finished
    // launcher.json lacks the dot and is not counted. Each match adds 1.
    for (auto& e : std::filesystem::directory_iterator(Home()))
        entries += e.path().filename().string().starts_with(".launcher.json");
    EXPECT_EQ(entries, 0);
}

}  // namespace
}  // namespace tarnholt::app
