// A whole preparation run against a real loopback delivery service.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

#include <fmt/format.h>
#include "app/client/client.h"
#include "app/client/manifest.h"
#include "app/client/snapshot.h"
#include "base/path.h"
#include "json/json.h"
#include "platform/md5.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "support/zip_writer.h"
#include "transfer_server.h"

namespace tarnholt::client {
namespace {

namespace fs = std::filesystem;
using testing::MakeZip;
using testing::ReadFile;
using testing::ServedFile;
using testing::WriteFile;

constexpr const char* kRecipe = R"({
    "main_class": "net.example.Main",
    "files_verify": ["{{.Client}}/mods/*"],
    "files_skip_verify": ["{{.Client}}/options.txt"],
    "unzip": [{"source": "{{.Client}}/natives.zip", "target": "{{.Client}}/natives"}],
})";

class DownloadTest : public ::testing::Test {
protected:
    void SetUp() override {
        session.Home = home.str();
        session.Name = "dawn";
        session.CdnBase = server.Url("");
        session.retryPause = std::chrono::milliseconds(1);
        publish("dawn/manifest.json", kRecipe);
        publish("dawn/mods/a.jar", "jar a");
        publish("dawn/options.txt", "fov=70");
        publish("dawn/natives.zip", MakeZip({{"lib.so", "native"}}));
        publish("1.20/assets.zip",
                MakeZip({{"assets/icons/x.png", "png"}, {"assets/sounds/", ""}}));
        libs = {{"lib/x.txt", "x"}, {"y.txt", "y"}};
        publishList();
    }

    model::CdnFile publish(const std::string& path, const std::string& content) {
        model::CdnFile f = ServeListed(server, path, content);
        files[path] = f;
        return f;
    }

    // The list: every published file, plus dawn/libs.zip listing its members.
    void publishList() {
        model::ClientCdnResponse doc;
        doc.Jre = "jre-17";
        doc.Version = "1.20";
        for (const auto& [path, f] : files) {
            if (path.starts_with("dawn/libs/") || path.starts_with("1.20/assets/")) continue;
            doc.Files.push_back(f);
            if (path == "1.20/assets.zip" && listAssetMembers) {
                model::CdnFile member = files["1.20/assets/icons/x.png"];
                member.Path = "icons/x.png";
                doc.Files.back().Contents = {member};
            }
        }
        std::vector<std::pair<std::string, std::string>> members(libs.begin(), libs.end());
        model::CdnFile archive = publish("dawn/libs.zip", MakeZip(members));
        files.erase("dawn/libs.zip");
        for (const auto& [name, content] : libs) {
            model::CdnFile member = publish("dawn/libs/" + name, content);
            files.erase("dawn/libs/" + name);
            member.Path = name;
            archive.Contents.push_back(member);
        }
        doc.Files.push_back(archive);
        server.Serve("/3/client/dawn", ServedFile::Bytes(*json::Marshal(doc)));
    }

    size_t fetches(const std::string& path) { return server.Requests("/files/" + path).size(); }

    // Forty files listed in the order of their numbers, each its own size.
    std::vector<std::string> publishNumbered() {
        std::vector<std::string> paths;
        for (int i = 0; i < 40; ++i) {
            const std::string path = fmt::format("dawn/lib/f{:02}", i);
            publish(path, testing::PatternBytes(1000 + (i * 7919) % 40000));
            paths.push_back(path);
        }
        publishList();
        return paths;
    }

    // The plan of a run, taken without transferring anything.
    Result<std::vector<std::string>> plan() {
        auto run = WithCancel(Context::Background());
        session.tasks.clear();
        session.snapshot = std::make_shared<snapshot>(session.Home, session.Name);
        session.snapshot->LoadSafe();
        Status st = session.loadFileList(run.ctx);
        if (st) st = session.loadManifest();
        if (st) st = session.filterFiles(run.ctx);
        if (st) st = session.downPrepare(run.ctx);
        run.cancel();
        if (!st) return Fail(st.error());
        std::vector<std::string> paths;
        for (const downtask& task : session.tasks) paths.push_back(task.in.Path);
        return paths;
    }

    Status download() {
        auto done = session.Download();
        EXPECT_EQ(session.State().State, State::Idle);
        EXPECT_FALSE(session.State().Cancel);
        return done;
    }

    testing::TempDir home;
    testing::TransferServer server;
    testing::LogCapture log;
    std::map<std::string, model::CdnFile> files;
    std::map<std::string, std::string> libs;
    bool listAssetMembers = false;
    Client session;
};

// An assets archive may list its members: each is then checked on its own, so a
// lost asset comes back while the marker still matches, and the archive is
// fetched once however many steps want it.
TEST_F(DownloadTest, AnAssetsArchiveWithContentsHasItsMembersChecked) {
    publish("1.20/assets/icons/x.png", "png");
    listAssetMembers = true;
    publishList();
    auto done = download();
    ASSERT_TRUE(done) << done.error().message();
    EXPECT_EQ(fetches("1.20/assets.zip"), 1u);
    EXPECT_EQ(ReadFile(home / "1.20/assets/icons/x.png"), "png");

    fs::remove(home / "1.20/assets/icons/x.png");
    done = download();
    ASSERT_TRUE(done) << done.error().message();
    EXPECT_EQ(ReadFile(home / "1.20/assets/icons/x.png"), "png");
    EXPECT_EQ(fetches("1.20/assets/icons/x.png"), 1u);
    EXPECT_EQ(fetches("1.20/assets.zip"), 1u);
}

TEST_F(DownloadTest, FreshInstallThenNothingToDo) {
    WriteFile(home / "dawn/mods/extra.jar", "not ours");
    auto done = download();
    ASSERT_TRUE(done) << done.error().message();

    EXPECT_EQ(ReadFile(home / "dawn/mods/a.jar"), "jar a");
    EXPECT_EQ(ReadFile(home / "dawn/natives/lib.so"), "native");
    EXPECT_FALSE(fs::exists(home / "dawn/natives.zip"));
    EXPECT_EQ(ReadFile(home / "dawn/libs/lib/x.txt"), "x");
    EXPECT_FALSE(fs::exists(home / "dawn/libs.zip"));
    EXPECT_EQ(ReadFile(home / "1.20/assets/icons/x.png"), "png");
    EXPECT_TRUE(fs::is_directory(home / "1.20/assets/sounds"));
    EXPECT_FALSE(fs::exists(home / "1.20/assets.zip"));
    EXPECT_EQ(ReadFile(home / "1.20/assets/assets.md5"), files["1.20/assets.zip"].MD5);
    EXPECT_FALSE(fs::exists(home / "dawn/mods/extra.jar"));
    EXPECT_TRUE(log.Contains("file " + PathToUtf8(home / "dawn/mods/extra.jar") +
                             " was removed as it violates rule dawn/mods/*"));
    EXPECT_TRUE(fs::exists(home / "dawn/launcher_snapshot.json"));
    EXPECT_GT(session.downTotalBytes.load(), 0);
    // The recipe comes before the plan, so it is counted as received but not as expected.
    EXPECT_EQ(session.State().DownloadedBytes,
              session.downTotalBytes.load() + files["dawn/manifest.json"].Size);
    ASSERT_TRUE(session.manifest);
    EXPECT_EQ(session.manifest->MainClass, "net.example.Main");

    const size_t requests = server.RequestCount();
    done = download();
    ASSERT_TRUE(done) << done.error().message();
    EXPECT_EQ(server.RequestCount(), requests + 1);  // the list alone
    EXPECT_EQ(session.downTotalBytes.load(), 0);
    EXPECT_EQ(session.downBytes.load(), 0);
}

TEST_F(DownloadTest, OnlyWhatChangedOrWentMissingIsFetchedAgain) {
    ASSERT_TRUE(download());
    // A missing member of an extracted archive comes alone; the archive does not.
    fs::remove(home / "dawn/libs/lib/x.txt");
    // A file that is not re-verified stays as the player edited it.
    WriteFile(home / "dawn/options.txt", "fov=110");
    // A changed file comes again even though its snapshot entry exists.
    fs::remove(home / "dawn/mods/a.jar");
    ASSERT_TRUE(download());
    EXPECT_EQ(ReadFile(home / "dawn/libs/lib/x.txt"), "x");
    EXPECT_EQ(fetches("dawn/libs/lib/x.txt"), 1u);
    EXPECT_EQ(fetches("dawn/libs.zip"), 1u);
    EXPECT_EQ(ReadFile(home / "dawn/options.txt"), "fov=110");
    EXPECT_EQ(fetches("dawn/options.txt"), 1u);
    EXPECT_EQ(fetches("dawn/mods/a.jar"), 2u);
    // The extracted source is gone from disk, and its remembered checksum keeps it from coming again.
    EXPECT_EQ(fetches("dawn/natives.zip"), 1u);

    // Without the marker the assets come again, and only then.
    EXPECT_EQ(fetches("1.20/assets.zip"), 1u);
    fs::remove(home / "1.20/assets/assets.md5");
    ASSERT_TRUE(download());
    ASSERT_TRUE(download());
    EXPECT_EQ(fetches("1.20/assets.zip"), 2u);

    // A whole archive whose folder is missing comes as one file.
    fs::remove_all(home / "dawn/libs");
    ASSERT_TRUE(download());
    EXPECT_EQ(fetches("dawn/libs.zip"), 2u);
    EXPECT_EQ(fetches("dawn/libs/y.txt"), 0u);
    EXPECT_EQ(ReadFile(home / "dawn/libs/y.txt"), "y");
}

TEST_F(DownloadTest, CleanUpNeverReachesThroughALinkOutOfTheHomeDirectory) {
    testing::TempDir outside;
    WriteFile(outside / "precious.jar", "keep me");
    fs::create_directories(home / "dawn/mods");
    fs::create_directory_symlink(outside.path(), home / "dawn/mods/linked");
    publish("dawn/manifest.json", R"({"main_class": "M", "files_verify": ["dawn/mods/**"]})");
    publishList();
    ASSERT_TRUE(download());
    EXPECT_EQ(ReadFile(outside / "precious.jar"), "keep me");
    EXPECT_TRUE(log.Contains("was left alone: it lies outside the home directory"));
}

TEST_F(DownloadTest, BusyOrRunningSessionsAreLeftAlone) {
    ASSERT_TRUE(session.stateCAS(State::Idle, State::Preparing));
    auto done = session.Download();
    ASSERT_FALSE(done);
    EXPECT_EQ(done.error().message(), "download in progress");
    EXPECT_EQ(session.State().State, State::Preparing);

    session.stateSet(State::Running);
    EXPECT_TRUE(session.Download());
    EXPECT_EQ(session.State().State, State::Running);
    EXPECT_EQ(server.RequestCount(), 0u);
}

TEST_F(DownloadTest, FailuresNameTheClientAndEndIdle) {
    struct Case {
        std::string recipe;
        std::string error;
    };
    const Case cases[] = {
        {R"({"main_class": ""})",
         "client dawn download error: parse manifest.json: no main class specified"},
        {R"({"main_class": "M", "files_verify": ["../*"]})",
         "client dawn download error: unsafe clean-up rule ../*"},
        {R"({"main_class": "M", "unzip": [{"source": "dawn/natives.zip", "target": "../../x"}]})",
         "client dawn download error: unsafe unzip target ../../x"},
    };
    for (const Case& c : cases) {
        publish("dawn/manifest.json", c.recipe);
        publishList();
        fs::remove_all(home / "dawn");
        auto done = download();
        ASSERT_FALSE(done) << c.recipe;
        EXPECT_EQ(done.error().message(), c.error);
    }

    files.erase("dawn/manifest.json");
    publishList();
    auto done = download();
    ASSERT_FALSE(done);
    EXPECT_EQ(done.error().message(),
              "client dawn download error: no dawn/manifest.json in cdn file list");
}

TEST_F(DownloadTest, ADamagedArchiveIsFetchedAgainOnTheNextRun) {
    // Listed with the sum of its damaged bytes: it arrives intact, then fails to extract.
    const std::string whole = MakeZip({{"lib.so", "native"}});
    publish("dawn/natives.zip", whole.substr(0, whole.size() / 2));
    publishList();
    for (size_t run = 1; run <= 2; ++run) {
        auto done = download();
        ASSERT_FALSE(done) << "run " << run;
        EXPECT_NE(done.error().message().find("extract"), std::string::npos)
            << done.error().message();
        EXPECT_EQ(fetches("dawn/natives.zip"), run);
    }
    publish("dawn/natives.zip", whole);
    publishList();
    ASSERT_TRUE(download());
    EXPECT_EQ(ReadFile(home / "dawn/natives/lib.so"), "native");
}

TEST_F(DownloadTest, AClientOrVersionThatClimbsOutOfHomeTouchesNothingThere) {
    const std::string outside = "escape-" + std::to_string(::getpid());
    const fs::path parent = home.path().parent_path();
    // A snapshot the run would delete as damaged, were it read.
    WriteFile(parent / outside / "launcher_snapshot.json", "{damaged");

    session.Name = "../" + outside;
    auto done = download();
    ASSERT_FALSE(done);
    EXPECT_EQ(done.error().message(), "client ../" + outside + " download error: unsafe path ../" +
                                          outside + " in cdn file list");
    EXPECT_EQ(ReadFile(parent / outside / "launcher_snapshot.json"), "{damaged");
    EXPECT_EQ(server.RequestCount(), 0u);

    session.Name = "dawn";
    for (const std::string& version :
         {"../" + outside + "-v", PathToUtf8(parent / (outside + "-abs"))}) {
        model::ClientCdnResponse doc;
        doc.Version = version;
        doc.Files.push_back(files["dawn/manifest.json"]);
        server.Serve("/3/client/dawn", ServedFile::Bytes(*json::Marshal(doc)));
        done = download();
        ASSERT_FALSE(done) << version;
        EXPECT_EQ(done.error().message(),
                  "client dawn download error: unsafe path " + version + " in cdn file list");
        // Neither now nor on the next run: the refused version is not kept.
        ASSERT_FALSE(download());
    }
    EXPECT_FALSE(fs::exists(parent / (outside + "-v")));
    EXPECT_FALSE(fs::exists(parent / (outside + "-abs")));
    fs::remove_all(parent / outside);
}

TEST_F(DownloadTest, CancellingBeforeTheTransfersEndsTheRunWithoutThem) {
    ServedFile recipe = ServedFile::Bytes(kRecipe);
    recipe.holdAnswer = true;
    server.Serve("/files/dawn/manifest.json", recipe);

    std::thread canceller([&] {
        ASSERT_TRUE(server.WaitHeld("/files/dawn/manifest.json"));
        auto cancel = session.State().Cancel;
        ASSERT_TRUE(cancel);
        cancel();
        server.Release("/files/dawn/manifest.json");
    });
    auto done = download();
    canceller.join();
    ASSERT_FALSE(done);
    EXPECT_TRUE(done.error().Is(ErrorKind::Cancelled)) << done.error().message();
    EXPECT_TRUE(done.error().message().starts_with("client dawn download error: "))
        << done.error().message();
    EXPECT_EQ(fetches("dawn/mods/a.jar"), 0u);
}

}  // namespace
}  // namespace tarnholt::client

namespace tarnholt::client {
namespace {

TEST_F(DownloadTest, ChangedFilesArePlannedInListOrderAndTheFirstFailureInTheListWins) {
    const std::vector<std::string> paths = publishNumbered();
    ASSERT_TRUE(download());

    // Files of different sizes are hashed in whatever order suits the cores;
    // the plan still lists them as the file list does.
    for (int i : {3, 17, 25, 38})
        WriteFile(home / paths[i], std::string(static_cast<size_t>(50000 - i * 1000), 'x'));
    for (int i : {5, 11})
        fs::last_write_time(home / paths[i],
                            fs::file_time_type::clock::now() + std::chrono::hours(1));
    auto planned = plan();
    ASSERT_TRUE(planned) << planned.error().message();
    EXPECT_EQ(*planned, (std::vector<std::string>{paths[3], paths[17], paths[25], paths[38]}));

    // A folder where a file should be cannot be read; a name too long cannot
    // even be looked at. Whichever comes first in the list is the error.
    const std::string tooLong = "dawn/lib/f20" + std::string(300, 'n');
    publish(tooLong, "long");
    publishList();
    struct Case {
        int unreadable;
        bool longNameFirst;
        std::string failing;
    };
    const Case cases[] = {
        {10, false, paths[10]},
        {30, true, tooLong},
    };
    for (const Case& c : cases) {
        for (const std::string& p : paths)
            fs::last_write_time(home / p, fs::file_time_type::clock::now());
        fs::remove(home / paths[c.unreadable]);
        fs::create_directories(home / paths[c.unreadable]);
        if (c.longNameFirst) fs::remove_all(home / paths[10]);
        planned = plan();
        ASSERT_FALSE(planned) << c.failing;
        EXPECT_TRUE(planned.error().message().starts_with("verifying file " + c.failing + ": "))
            << planned.error().message();
        fs::remove_all(home / paths[c.unreadable]);
        WriteFile(home / paths[c.unreadable], "stale");
    }
}

TEST_F(DownloadTest, CancellingWhileAFileIsHashedEndsTheRunWithinARead) {
    const std::vector<std::string> paths = publishNumbered();
    ASSERT_TRUE(download());
    const size_t requests = server.RequestCount();

    // A pipe that never ends stands in for a file too large to wait for.
    const fs::path endless = home / paths[20];
    fs::remove(endless);
    ASSERT_EQ(::mkfifo(endless.c_str(), 0600), 0);
    ::signal(SIGPIPE, SIG_IGN);  // a closed pipe is what the feeder waits for
    bool readerLeft = false;
    std::thread feeder([&] {
        const int fd = ::open(endless.c_str(), O_WRONLY);  // returns once the hasher opens it
        ASSERT_GE(fd, 0);
        const std::string piece(256 * 1024, 'p');
        auto feed = [&] {
            return ::write(fd, piece.data(), piece.size()) == static_cast<ssize_t>(piece.size());
        };
        EXPECT_TRUE(feed());
        auto cancel = session.State().Cancel;
        ASSERT_TRUE(cancel);
        cancel();
        // The hasher must let go of the file within a read or two; one that
        // only looks at the run between files would read all it is fed.
        for (int i = 0; i < 200 && !readerLeft; ++i) readerLeft = !feed() && errno == EPIPE;
        ::close(fd);
    });
    auto done = download();
    feeder.join();
    EXPECT_TRUE(readerLeft);
    ASSERT_FALSE(done);
    EXPECT_TRUE(done.error().Is(ErrorKind::Cancelled)) << done.error().message();
    EXPECT_EQ(server.RequestCount(), requests + 1);  // the list alone: no transfer
}

}  // namespace
}  // namespace tarnholt::client
