/*
 * Checks how a session turns the CDN's file document into its file list, and what happens to that
 * list afterwards. The FileListTest cases serve JSON through a fake network, call LoadFileList and
 * compare the resulting paths or the error text. The FilterTest cases skip the network: they fill
 * the list by hand, add switches and run FilterFiles against a manifest built in memory. The
 * remaining tests cover archive expansion, the compare-and-set on the session's state, and the
 * progress figures.
 */
#include <gtest/gtest.h>

#include "app/client/manifest.h"
#include "app/client/safe_path.h"
#include "app/client/session.h"
#include "support/fake_network.h"
#include "support/log_capture.h"

namespace tarnholt::client {
namespace {

using testing::FakeNetwork;

// Each entry gets the same md5, so entries built here differ by path and contents alone.
model::CdnFile File(std::string path, std::vector<model::CdnFile> contents = {}) {
    model::CdnFile f;
    f.path = std::move(path);
    f.md5 = "0123456789abcdef0123456789abcdef";
    f.contents = std::move(contents);
    return f;
}

// Keeps the list's order, so a comparison checks where a file stands as well as whether it is
// there.
std::vector<std::string> Paths(const model::CdnFileList& list) {
    std::vector<std::string> out;
    for (const auto& f : list) out.push_back(f.path);
    return out;
}

class FileListTest : public ::testing::Test {
protected:
    void SetUp() override {
        session_.name = "dawn";
        // Must be set before LoadFileList, or the request would not reach the fake network.
        session_.cdn_base = net_.Base();
    }
    FakeNetwork net_;
    Session session_;
};

TEST_F(FileListTest, CommonFilesThenThisPlatformsFiles) {
    // The document is registered without a query, while the request checked below carries
    // ?arch=linux-amd64.
    net_.SetDocument("/3/client/dawn", 200, R"({
        "jre": "jre-17", "version": "1.20.1", "client": "dawn",
        "files": [{"path": "dawn/a.jar", "size": 3, "md5": "x", "url": "u"}],
        "arch_files": {
            "windows-amd64": [{"path": "jre-17/bin/javaw.exe"}],
            "linux-amd64": [{"path": "jre-17/bin/java"}]
        }})");
    ASSERT_TRUE(session_.LoadFileList(Context::Background()));
    // Common files come first, then those under linux-amd64; the windows-amd64 entry is dropped.
    EXPECT_EQ(Paths(session_.files), (std::vector<std::string>{"dawn/a.jar", "jre-17/bin/java"}));
    EXPECT_EQ(session_.jre_name, "jre-17");
    EXPECT_EQ(session_.version, "1.20.1");
    ASSERT_EQ(net_.RequestsTo("/3/client/dawn?arch=linux-amd64").size(), 1u);
}

TEST_F(FileListTest, NoFilesForThisPlatformMeansTheCommonOnes) {
    // Either arch_files is absent or it has no entry for this platform. Both documents load into
    // the same session, so the single path after the second load also shows that a load replaces
    // the list instead of appending to it.
    for (
        std::string doc :
        {R"({"files": [{"path": "dawn/a.jar"}]})",
         R"({"files": [{"path": "dawn/a.jar"}], "arch_files": {"windows-amd64": [{"path": "x"}]}})"}) {
        net_.SetDocument("/3/client/dawn", 200, doc);
        ASSERT_TRUE(session_.LoadFileList(Context::Background()));
        EXPECT_EQ(Paths(session_.files), (std::vector<std::string>{"dawn/a.jar"}));
    }
}

TEST_F(FileListTest, FailuresLeaveTheSessionUntouched) {
    // These values appear in no document below, so finding them at the end proves that none of the
    // three failures wrote to the session.
    session_.files = model::CdnFileList({File("kept")});
    session_.version = "old";
    testing::LogCapture log;

    // The error carries just the status code, while the response body goes to the log.
    net_.SetDocument("/3/client/dawn", 503, R"({"error": "maintenance"})");
    auto status = session_.LoadFileList(Context::Background());
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().Message(), "invalid cdn response: 503");
    EXPECT_TRUE(log.Contains("invalid cdn response: 503"));
    EXPECT_TRUE(log.Contains("{\"error\": \"maintenance\"}"));

    // A 200 status with a body that is not JSON fails in parsing. Only the prefix is compared,
    // because the rest is the parser's own wording.
    net_.SetDocument("/3/client/dawn", 200, "<html>oops</html>");
    status = session_.LoadFileList(Context::Background());
    ASSERT_FALSE(status);
    EXPECT_TRUE(status.error().Message().starts_with("load client files from cdn: "))
        << status.error().Message();

    // Cancelled before the call starts. The HTML document is still being served, so a load that
    // ignored the context would fail with the parse error instead of kCancelled.
    auto cancelled = WithCancel(Context::Background());
    cancelled.cancel();
    status = session_.LoadFileList(cancelled.ctx);
    ASSERT_FALSE(status);
    EXPECT_TRUE(status.error().Is(ErrorKind::kCancelled)) << status.error().Message();

    EXPECT_EQ(Paths(session_.files), (std::vector<std::string>{"kept"}));
    EXPECT_EQ(session_.version, "old");
}

TEST_F(FileListTest, PathsThatLeaveTheHomeDirectoryAreRefused) {
    struct Case {
        // A raw string, so its backslashes reach the JSON parser untouched and are unescaped there
        // once. The offender is an ordinary literal unescaped by C++, and both end up as the same
        // path, for example \\host\share\x.
        const char* document;
        const char* offender;
    };
    // Covers a rooted path, a drive, a network share, and climbing with either kind of slash:
    // dawn/../../x goes down one level and up two. In the last case the member is judged after
    // joining it to its archive's folder, where v/assets is two levels deep and the member climbs
    // three.
    const Case cases[] = {
        {R"({"files": [{"path": "/etc/cron.d/x"}]})", "/etc/cron.d/x"},
        {R"({"files": [{"path": "C:/Windows/x.dll"}]})", "C:/Windows/x.dll"},
        {R"({"files": [{"path": "\\\\host\\share\\x"}]})", "\\\\host\\share\\x"},
        {R"({"files": [{"path": "dawn/../../x"}]})", "dawn/../../x"},
        {R"({"files": [{"path": "dawn\\..\\..\\x"}]})", "dawn\\..\\..\\x"},
        {R"({"files": [{"path": "v/assets.zip", "contents": [{"path": "../../../x"}]}]})",
         "v/assets/../../../x"},
    };
    for (const Case& c : cases) {
        net_.SetDocument("/3/client/dawn", 200, c.document);
        auto status = session_.LoadFileList(Context::Background());
        ASSERT_FALSE(status) << c.document;
        EXPECT_EQ(status.error().Message(),
                  fmt::format("unsafe path {} in cdn file list", c.offender));
    }
    EXPECT_TRUE(session_.files.empty());

    // Dots that stay inside are accepted: this path resolves to dawn/config/x.cfg.
    net_.SetDocument("/3/client/dawn", 200,
                     R"({"files": [{"path": "dawn/mods/../config/x.cfg"}]})");
    EXPECT_TRUE(session_.LoadFileList(Context::Background()));

    // The client's name is held to the same rule as the listed paths, and reported with the same
    // message.
    session_.name = "../outside";
    auto status = session_.LoadFileList(Context::Background());
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().Message(), "unsafe path ../outside in cdn file list");
}

TEST(CdnFileListTest, FlattenExpandsArchivesOneLevel) {
    model::CdnFileList list({
        File("dawn/a.jar"),
        File("versions/1.20/assets.zip", {File("x/1.png"), File("y.txt", {File("deep")})}),
        File("versions/1.20/natives", {File("lib.so")}),
    });
    auto flat = list.Flatten();
    EXPECT_EQ(Paths(flat), (std::vector<std::string>{"dawn/a.jar", "versions/1.20/assets/x/1.png",
                                                     "versions/1.20/assets/y.txt",
                                                     "versions/1.20/natives/lib.so"}));
    ASSERT_EQ(flat.Files()[2].contents.size(), 1u);  // members' own contents are not expanded
    EXPECT_EQ(flat.Files()[2].contents[0].path, "deep");

    // Lookup takes the full expanded path and is case-sensitive. The folder that replaced the
    // archive is not an entry itself.
    auto found = flat.GetFile("versions/1.20/assets/y.txt");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->path, "versions/1.20/assets/y.txt");
    EXPECT_FALSE(flat.GetFile("versions/1.20/assets"));
    EXPECT_FALSE(flat.GetFile("DAWN/a.jar"));
}

class FilterTest : public ::testing::Test {
protected:
    void SetUp() override {
        session_.name = "dawn";
        session_.files =
            model::CdnFileList({File("dawn/mods/shared.jar"), File("dawn/mods/shaders.jar"),
                                File("dawn/mods/minimap.jar"), File("dawn/config/a.cfg")});
    }
    // The enabled argument is the switch's default, which session_.options.switches can override.
    // Patterns are globs and may contain template fields.
    void AddSwitch(std::string id, bool enabled, std::vector<std::string> patterns) {
        model::ClientSwitch sw;
        sw.id = std::move(id);
        sw.enabled = enabled;
        sw.files = json::List<std::string>(std::move(patterns));
        session_.switches.push_back(std::move(sw));
    }
    // Call this after the switches and options are set, since EffectiveSwitches is read here. The
    // client name has to be copied into the manifest data because patterns such as
    // {{.Client}}/mods/sha*.jar are expanded from it.
    Status Filter() {
        session_.manifest = std::make_shared<Manifest>();
        session_.manifest->data.client = session_.name;
        session_.manifest->data.switches = session_.EffectiveSwitches();
        return session_.FilterFiles(Context::Background());
    }
    Session session_;
};

TEST_F(FilterTest, SwitchedOffFeaturesLoseTheirFilesButSharedOnesStay) {
    // sha*.jar matches both shared.jar and shaders.jar, but the enabled minimap switch also claims
    // shared.jar, so only shaders.jar goes. The config file belongs to no switch and stays.
    AddSwitch("shaders", false, {"{{.Client}}/mods/sha*.jar"});
    AddSwitch("minimap", true, {"dawn/mods/minimap.jar", "dawn/mods/shared.jar"});
    ASSERT_TRUE(Filter());
    EXPECT_EQ(Paths(session_.files),
              (std::vector<std::string>{"dawn/mods/shared.jar", "dawn/mods/minimap.jar",
                                        "dawn/config/a.cfg"}));
}

TEST_F(FilterTest, TheUsersChoiceOverridesTheDefault) {
    AddSwitch("shaders", true, {"dawn/mods/shaders.jar"});
    AddSwitch("minimap", false, {"dawn/mods/minimap.jar"});
    // Reverses both defaults, so the outcome matches the test above: shaders.jar is removed and
    // minimap.jar is kept.
    session_.options.switches = {{"shaders", false}, {"minimap", true}};
    ASSERT_TRUE(Filter());
    EXPECT_EQ(Paths(session_.files),
              (std::vector<std::string>{"dawn/mods/shared.jar", "dawn/mods/minimap.jar",
                                        "dawn/config/a.cfg"}));
}

TEST_F(FilterTest, NothingSwitchedOffLeavesTheListAlone) {
    // The pattern covers the whole list, yet an enabled switch removes nothing.
    AddSwitch("minimap", true, {"dawn/**"});
    const auto before = session_.files;
    ASSERT_TRUE(Filter());
    EXPECT_EQ(session_.files, before);
}

// An unknown field in a pattern makes FilterFiles fail, rather than being taken as a pattern that
// matches no file.
TEST_F(FilterTest, ATemplateErrorEndsTheFilter) {
    AddSwitch("shaders", false, {"{{.Nope}}"});
    auto status = Filter();
    ASSERT_FALSE(status);
    EXPECT_NE(status.error().Message().find("Nope"), std::string::npos) << status.error().Message();
}

TEST(SessionStateTest, CompareAndSetEntersABusyStateOnce) {
    Session session;
    EXPECT_EQ(session.ReadState().state, State::kIdle);
    EXPECT_TRUE(session.StateCas(State::kIdle, State::kPreparing));
    // The state is no longer kIdle, so the second attempt fails and changes nothing. This is what
    // lets one of two competing starts win. StateSet below writes without comparing.
    EXPECT_FALSE(session.StateCas(State::kIdle, State::kPreparing));
    EXPECT_EQ(session.ReadState().state, State::kPreparing);
    session.StateSet(State::kIdle);
    EXPECT_EQ(session.ReadState().state, State::kIdle);
}

TEST(SessionStateTest, ProgressNeverExceedsTheWhole) {
    PreparationRun run;
    run.total_bytes = 100;
    run.received_bytes = 40;
    StateData data;
    run.ReadProgress(data);
    EXPECT_EQ(data.download_bytes, 100);
    EXPECT_EQ(data.downloaded_bytes, 40);
    run.received_bytes = 130;  // a file larger than listed
    run.ReadProgress(data);
    // The total is raised to the received count instead of the count being cut to 100, so progress
    // reads 130 of 130.
    EXPECT_EQ(data.download_bytes, 130);
    EXPECT_EQ(data.downloaded_bytes, 130);
}

TEST(SessionStateTest, Names) {
    // Using integers pins the enumerators' numeric values along with their names; values outside
    // the range give "unknown".
    const std::pair<int, std::string_view> cases[] = {
        {0, "idle"},    {1, "preparing"}, {2, "downloading"}, {3, "finishing"},
        {4, "running"}, {5, "unknown"},   {-1, "unknown"}};
    for (auto [value, name] : cases) EXPECT_EQ(String(static_cast<State>(value)), name) << value;
}

}  // namespace
}  // namespace tarnholt::client
