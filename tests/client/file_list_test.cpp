#include <gtest/gtest.h>

#include "app/client/client.h"
#include "app/client/manifest.h"
#include "app/client/safe_path.h"
#include "support/fake_network.h"
#include "support/log_capture.h"

namespace tarnholt::client {
namespace {

using testing::FakeNetwork;

model::CdnFile file(std::string path, std::vector<model::CdnFile> contents = {}) {
    model::CdnFile f;
    f.Path = std::move(path);
    f.MD5 = "0123456789abcdef0123456789abcdef";
    f.Contents = std::move(contents);
    return f;
}

std::vector<std::string> paths(const model::CdnFileList& list) {
    std::vector<std::string> out;
    for (const auto& f : list) out.push_back(f.Path);
    return out;
}

class FileListTest : public ::testing::Test {
protected:
    void SetUp() override {
        session.Name = "dawn";
        session.CdnBase = net.Base();
    }
    FakeNetwork net;
    Client session;
};

TEST_F(FileListTest, CommonFilesThenThisPlatformsFiles) {
    net.SetDocument("/3/client/dawn", 200, R"({
        "jre": "jre-17", "version": "1.20.1", "client": "dawn",
        "files": [{"path": "dawn/a.jar", "size": 3, "md5": "x", "url": "u"}],
        "arch_files": {
            "windows-amd64": [{"path": "jre-17/bin/javaw.exe"}],
            "linux-amd64": [{"path": "jre-17/bin/java"}]
        }})");
    ASSERT_TRUE(session.loadFileList(Context::Background()));
    EXPECT_EQ(paths(session.files), (std::vector<std::string>{"dawn/a.jar", "jre-17/bin/java"}));
    EXPECT_EQ(session.jreName, "jre-17");
    EXPECT_EQ(session.version, "1.20.1");
    ASSERT_EQ(net.RequestsTo("/3/client/dawn?arch=linux-amd64").size(), 1u);
}

TEST_F(FileListTest, NoFilesForThisPlatformMeansTheCommonOnes) {
    for (
        std::string doc :
        {R"({"files": [{"path": "dawn/a.jar"}]})",
         R"({"files": [{"path": "dawn/a.jar"}], "arch_files": {"windows-amd64": [{"path": "x"}]}})"}) {
        net.SetDocument("/3/client/dawn", 200, doc);
        ASSERT_TRUE(session.loadFileList(Context::Background()));
        EXPECT_EQ(paths(session.files), (std::vector<std::string>{"dawn/a.jar"}));
    }
}

TEST_F(FileListTest, FailuresLeaveTheSessionUntouched) {
    session.files = model::CdnFileList({file("kept")});
    session.version = "old";
    testing::LogCapture log;

    net.SetDocument("/3/client/dawn", 503, R"({"error": "maintenance"})");
    auto status = session.loadFileList(Context::Background());
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().message(), "invalid cdn response: 503");
    EXPECT_TRUE(log.Contains("invalid cdn response: 503"));
    EXPECT_TRUE(log.Contains("{\"error\": \"maintenance\"}"));

    net.SetDocument("/3/client/dawn", 200, "<html>oops</html>");
    status = session.loadFileList(Context::Background());
    ASSERT_FALSE(status);
    EXPECT_TRUE(status.error().message().starts_with("load client files from cdn: "))
        << status.error().message();

    auto cancelled = WithCancel(Context::Background());
    cancelled.cancel();
    status = session.loadFileList(cancelled.ctx);
    ASSERT_FALSE(status);
    EXPECT_TRUE(status.error().Is(ErrorKind::Cancelled)) << status.error().message();

    EXPECT_EQ(paths(session.files), (std::vector<std::string>{"kept"}));
    EXPECT_EQ(session.version, "old");
}

TEST_F(FileListTest, PathsThatLeaveTheHomeDirectoryAreRefused) {
    struct Case {
        const char* document;
        const char* offender;
    };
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
        net.SetDocument("/3/client/dawn", 200, c.document);
        auto status = session.loadFileList(Context::Background());
        ASSERT_FALSE(status) << c.document;
        EXPECT_EQ(status.error().message(),
                  fmt::format("unsafe path {} in cdn file list", c.offender));
    }
    EXPECT_TRUE(session.files.empty());

    net.SetDocument("/3/client/dawn", 200, R"({"files": [{"path": "dawn/mods/../config/x.cfg"}]})");
    EXPECT_TRUE(session.loadFileList(Context::Background()));

    session.Name = "../outside";
    auto status = session.loadFileList(Context::Background());
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().message(), "unsafe path ../outside in cdn file list");
}

TEST(CdnFileListTest, FlattenExpandsArchivesOneLevel) {
    model::CdnFileList list({
        file("dawn/a.jar"),
        file("versions/1.20/assets.zip", {file("x/1.png"), file("y.txt", {file("deep")})}),
        file("versions/1.20/natives", {file("lib.so")}),
    });
    auto flat = list.Flatten();
    EXPECT_EQ(paths(flat), (std::vector<std::string>{"dawn/a.jar", "versions/1.20/assets/x/1.png",
                                                     "versions/1.20/assets/y.txt",
                                                     "versions/1.20/natives/lib.so"}));
    ASSERT_EQ(flat.Files()[2].Contents.size(), 1u);  // members' own contents are not expanded
    EXPECT_EQ(flat.Files()[2].Contents[0].Path, "deep");

    auto found = flat.GetFile("versions/1.20/assets/y.txt");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->Path, "versions/1.20/assets/y.txt");
    EXPECT_FALSE(flat.GetFile("versions/1.20/assets"));
    EXPECT_FALSE(flat.GetFile("DAWN/a.jar"));
}

class FilterTest : public ::testing::Test {
protected:
    void SetUp() override {
        session.Name = "dawn";
        session.files =
            model::CdnFileList({file("dawn/mods/shared.jar"), file("dawn/mods/shaders.jar"),
                                file("dawn/mods/minimap.jar"), file("dawn/config/a.cfg")});
    }
    void addSwitch(std::string id, bool enabled, std::vector<std::string> patterns) {
        model::ClientSwitch sw;
        sw.Id = std::move(id);
        sw.Enabled = enabled;
        sw.Files = json::List<std::string>(std::move(patterns));
        session.Switches.push_back(std::move(sw));
    }
    Status filter() {
        session.manifest = std::make_shared<Manifest>();
        session.manifest->Data.Client = session.Name;
        session.manifest->Data.Switches = session.effectiveSwitches();
        return session.filterFiles(Context::Background());
    }
    Client session;
};

TEST_F(FilterTest, SwitchedOffFeaturesLoseTheirFilesButSharedOnesStay) {
    addSwitch("shaders", false, {"{{.Client}}/mods/sha*.jar"});
    addSwitch("minimap", true, {"dawn/mods/minimap.jar", "dawn/mods/shared.jar"});
    ASSERT_TRUE(filter());
    EXPECT_EQ(paths(session.files),
              (std::vector<std::string>{"dawn/mods/shared.jar", "dawn/mods/minimap.jar",
                                        "dawn/config/a.cfg"}));
}

TEST_F(FilterTest, TheUsersChoiceOverridesTheDefault) {
    addSwitch("shaders", true, {"dawn/mods/shaders.jar"});
    addSwitch("minimap", false, {"dawn/mods/minimap.jar"});
    session.Options.Switches = {{"shaders", false}, {"minimap", true}};
    ASSERT_TRUE(filter());
    EXPECT_EQ(paths(session.files),
              (std::vector<std::string>{"dawn/mods/shared.jar", "dawn/mods/minimap.jar",
                                        "dawn/config/a.cfg"}));
}

TEST_F(FilterTest, NothingSwitchedOffLeavesTheListAlone) {
    addSwitch("minimap", true, {"dawn/**"});
    const auto before = session.files;
    ASSERT_TRUE(filter());
    EXPECT_EQ(session.files, before);
}

TEST_F(FilterTest, ATemplateErrorEndsTheFilter) {
    addSwitch("shaders", false, {"{{.Nope}}"});
    auto status = filter();
    ASSERT_FALSE(status);
    EXPECT_NE(status.error().message().find("Nope"), std::string::npos) << status.error().message();
}

TEST(SessionStateTest, CompareAndSetEntersABusyStateOnce) {
    Client session;
    EXPECT_EQ(session.State().State, State::Idle);
    EXPECT_TRUE(session.stateCAS(State::Idle, State::Preparing));
    EXPECT_FALSE(session.stateCAS(State::Idle, State::Preparing));
    EXPECT_EQ(session.State().State, State::Preparing);
    session.stateSet(State::Idle);
    EXPECT_EQ(session.State().State, State::Idle);
}

TEST(SessionStateTest, ProgressNeverExceedsTheWhole) {
    Client session;
    session.downTotalBytes = 100;
    session.downBytes = 40;
    EXPECT_EQ(session.State().DownloadBytes, 100);
    EXPECT_EQ(session.State().DownloadedBytes, 40);
    session.downBytes = 130;  // a file larger than listed
    EXPECT_EQ(session.State().DownloadBytes, 130);
    EXPECT_EQ(session.State().DownloadedBytes, 130);
}

TEST(SessionStateTest, Names) {
    const std::pair<int, std::string_view> cases[] = {
        {0, "idle"},    {1, "preparing"}, {2, "downloading"}, {3, "finishing"},
        {4, "running"}, {5, "unknown"},   {-1, "unknown"}};
    for (auto [value, name] : cases) EXPECT_EQ(String(static_cast<State>(value)), name) << value;
}

}  // namespace
}  // namespace tarnholt::client
