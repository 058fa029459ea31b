// A whole preparation run against a real loopback delivery service.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

#include <fmt/format.h>
#include "app/client/manifest.h"
#include "app/client/session.h"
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
        session_.home = home_.Str();
        session_.name = "dawn";
        session_.cdn_base = server_.Url("");
        session_.retry_pause = std::chrono::milliseconds(1);
        Publish("dawn/manifest.json", kRecipe);
        Publish("dawn/mods/a.jar", "jar a");
        Publish("dawn/options.txt", "fov=70");
        Publish("dawn/natives.zip", MakeZip({{"lib.so", "native"}}));
        Publish("1.20/assets.zip",
                MakeZip({{"assets/icons/x.png", "png"}, {"assets/sounds/", ""}}));
        libs_ = {{"lib/x.txt", "x"}, {"y.txt", "y"}};
        PublishList();
    }

    model::CdnFile Publish(const std::string& path, const std::string& content) {
        model::CdnFile f = ServeListed(server_, path, content);
        files_[path] = f;
        return f;
    }

    // The list: every published file, plus dawn/libs.zip listing its members.
    void PublishList() {
        model::ClientCdnResponse doc;
        doc.jre = "jre-17";
        doc.version = "1.20";
        for (const auto& [path, f] : files_) {
            if (path.starts_with("dawn/libs/") || path.starts_with("1.20/assets/")) continue;
            doc.files.push_back(f);
            if (path == "1.20/assets.zip" && list_asset_members_) {
                model::CdnFile member = files_["1.20/assets/icons/x.png"];
                member.path = "icons/x.png";
                doc.files.back().contents = {member};
            }
        }
        std::vector<std::pair<std::string, std::string>> members(libs_.begin(), libs_.end());
        model::CdnFile archive = Publish("dawn/libs.zip", MakeZip(members));
        files_.erase("dawn/libs.zip");
        for (const auto& [name, content] : libs_) {
            model::CdnFile member = Publish("dawn/libs/" + name, content);
            files_.erase("dawn/libs/" + name);
            member.path = name;
            archive.contents.push_back(member);
        }
        doc.files.push_back(archive);
        server_.Serve("/3/client/dawn", ServedFile::Bytes(*json::Marshal(doc)));
    }

    size_t Fetches(const std::string& path) { return server_.Requests("/files/" + path).size(); }

    // Forty files listed in the order of their numbers, each its own size.
    std::vector<std::string> PublishNumbered() {
        std::vector<std::string> paths;
        for (int i = 0; i < 40; ++i) {
            const std::string path = fmt::format("dawn/lib/f{:02}", i);
            Publish(path, testing::PatternBytes(1000 + (i * 7919) % 40000));
            paths.push_back(path);
        }
        PublishList();
        return paths;
    }

    // The plan of a run, taken without transferring anything.
    Result<std::vector<std::string>> Plan() {
        auto cancel = WithCancel(Context::Background());
        PreparationRun run;
        run.snapshot = std::make_shared<Snapshot>(session_.home, session_.name);
        run.snapshot->LoadSafe();
        Status st = session_.LoadFileList(cancel.ctx);
        if (st) st = session_.LoadManifest();
        if (st) st = session_.FilterFiles(cancel.ctx);
        if (st) st = session_.DownPrepare(cancel.ctx, run);
        cancel.cancel();
        TARNHOLT_RETURN_IF_ERROR(std::move(st));
        std::vector<std::string> paths;
        for (const DownloadTask& task : run.tasks) paths.push_back(task.in.path);
        return paths;
    }

    Status Download() {
        auto done = session_.Download();
        EXPECT_EQ(session_.ReadState().state, State::kIdle);
        EXPECT_FALSE(session_.ReadState().cancel);
        return done;
    }

    testing::TempDir home_;
    testing::TransferServer server_;
    testing::LogCapture log_;
    std::map<std::string, model::CdnFile> files_;
    std::map<std::string, std::string> libs_;
    bool list_asset_members_ = false;
    Session session_;
};

// An assets archive may list its members: each is then checked on its own, so a
// lost asset comes back while the marker still matches, and the archive is
// fetched once however many steps want it.
TEST_F(DownloadTest, AnAssetsArchiveWithContentsHasItsMembersChecked) {
    Publish("1.20/assets/icons/x.png", "png");
    list_asset_members_ = true;
    PublishList();
    auto done = Download();
    ASSERT_TRUE(done) << done.error().Message();
    EXPECT_EQ(Fetches("1.20/assets.zip"), 1u);
    EXPECT_EQ(ReadFile(home_ / "1.20/assets/icons/x.png"), "png");

    fs::remove(home_ / "1.20/assets/icons/x.png");
    done = Download();
    ASSERT_TRUE(done) << done.error().Message();
    EXPECT_EQ(ReadFile(home_ / "1.20/assets/icons/x.png"), "png");
    EXPECT_EQ(Fetches("1.20/assets/icons/x.png"), 1u);
    EXPECT_EQ(Fetches("1.20/assets.zip"), 1u);
}

TEST_F(DownloadTest, FreshInstallThenNothingToDo) {
    WriteFile(home_ / "dawn/mods/extra.jar", "not ours");
    auto done = Download();
    ASSERT_TRUE(done) << done.error().Message();

    EXPECT_EQ(ReadFile(home_ / "dawn/mods/a.jar"), "jar a");
    EXPECT_EQ(ReadFile(home_ / "dawn/natives/lib.so"), "native");
    EXPECT_FALSE(fs::exists(home_ / "dawn/natives.zip"));
    EXPECT_EQ(ReadFile(home_ / "dawn/libs/lib/x.txt"), "x");
    EXPECT_FALSE(fs::exists(home_ / "dawn/libs.zip"));
    EXPECT_EQ(ReadFile(home_ / "1.20/assets/icons/x.png"), "png");
    EXPECT_TRUE(fs::is_directory(home_ / "1.20/assets/sounds"));
    EXPECT_FALSE(fs::exists(home_ / "1.20/assets.zip"));
    EXPECT_EQ(ReadFile(home_ / "1.20/assets/assets.md5"), files_["1.20/assets.zip"].md5);
    EXPECT_FALSE(fs::exists(home_ / "dawn/mods/extra.jar"));
    EXPECT_TRUE(log_.Contains("file " + PathToUtf8(home_ / "dawn/mods/extra.jar") +
                              " was removed as it violates rule dawn/mods/*"));
    EXPECT_TRUE(fs::exists(home_ / "dawn/launcher_snapshot.json"));
    EXPECT_GT(session_.LastRun()->total_bytes.load(), 0);
    // The recipe comes before the plan, so it is counted as received but not as expected.
    EXPECT_EQ(session_.ReadState().downloaded_bytes,
              session_.LastRun()->total_bytes.load() + files_["dawn/manifest.json"].size);
    ASSERT_TRUE(session_.manifest);
    EXPECT_EQ(session_.manifest->main_class, "net.example.Main");

    const size_t requests = server_.RequestCount();
    done = Download();
    ASSERT_TRUE(done) << done.error().Message();
    EXPECT_EQ(server_.RequestCount(), requests + 1);  // the list alone
    EXPECT_EQ(session_.LastRun()->total_bytes.load(), 0);
    EXPECT_EQ(session_.LastRun()->received_bytes.load(), 0);
}

TEST_F(DownloadTest, OnlyWhatChangedOrWentMissingIsFetchedAgain) {
    ASSERT_TRUE(Download());
    // A missing member of an extracted archive comes alone; the archive does not.
    fs::remove(home_ / "dawn/libs/lib/x.txt");
    // A file that is not re-verified stays as the player edited it.
    WriteFile(home_ / "dawn/options.txt", "fov=110");
    // A changed file comes again even though its snapshot entry exists.
    fs::remove(home_ / "dawn/mods/a.jar");
    ASSERT_TRUE(Download());
    EXPECT_EQ(ReadFile(home_ / "dawn/libs/lib/x.txt"), "x");
    EXPECT_EQ(Fetches("dawn/libs/lib/x.txt"), 1u);
    EXPECT_EQ(Fetches("dawn/libs.zip"), 1u);
    EXPECT_EQ(ReadFile(home_ / "dawn/options.txt"), "fov=110");
    EXPECT_EQ(Fetches("dawn/options.txt"), 1u);
    EXPECT_EQ(Fetches("dawn/mods/a.jar"), 2u);
    // The extracted source is gone from disk, and its remembered checksum keeps it from coming again.
    EXPECT_EQ(Fetches("dawn/natives.zip"), 1u);

    // Without the marker the assets come again, and only then.
    EXPECT_EQ(Fetches("1.20/assets.zip"), 1u);
    fs::remove(home_ / "1.20/assets/assets.md5");
    ASSERT_TRUE(Download());
    ASSERT_TRUE(Download());
    EXPECT_EQ(Fetches("1.20/assets.zip"), 2u);

    // A whole archive whose folder is missing comes as one file.
    fs::remove_all(home_ / "dawn/libs");
    ASSERT_TRUE(Download());
    EXPECT_EQ(Fetches("dawn/libs.zip"), 2u);
    EXPECT_EQ(Fetches("dawn/libs/y.txt"), 0u);
    EXPECT_EQ(ReadFile(home_ / "dawn/libs/y.txt"), "y");
}

TEST_F(DownloadTest, CleanUpNeverReachesThroughALinkOutOfTheHomeDirectory) {
    testing::TempDir outside;
    WriteFile(outside / "precious.jar", "keep me");
    fs::create_directories(home_ / "dawn/mods");
    fs::create_directory_symlink(outside.Path(), home_ / "dawn/mods/linked");
    Publish("dawn/manifest.json", R"({"main_class": "M", "files_verify": ["dawn/mods/**"]})");
    PublishList();
    ASSERT_TRUE(Download());
    EXPECT_EQ(ReadFile(outside / "precious.jar"), "keep me");
    EXPECT_TRUE(log_.Contains("was left alone: it lies outside the home directory"));
}

TEST_F(DownloadTest, BusyOrRunningSessionsAreLeftAlone) {
    ASSERT_TRUE(session_.StateCas(State::kIdle, State::kPreparing));
    auto done = session_.Download();
    ASSERT_FALSE(done);
    EXPECT_EQ(done.error().Message(), "download in progress");
    EXPECT_EQ(session_.ReadState().state, State::kPreparing);

    session_.StateSet(State::kRunning);
    EXPECT_TRUE(session_.Download());
    EXPECT_EQ(session_.ReadState().state, State::kRunning);
    EXPECT_EQ(server_.RequestCount(), 0u);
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
        Publish("dawn/manifest.json", c.recipe);
        PublishList();
        fs::remove_all(home_ / "dawn");
        auto done = Download();
        ASSERT_FALSE(done) << c.recipe;
        EXPECT_EQ(done.error().Message(), c.error);
    }

    files_.erase("dawn/manifest.json");
    PublishList();
    auto done = Download();
    ASSERT_FALSE(done);
    EXPECT_EQ(done.error().Message(),
              "client dawn download error: no dawn/manifest.json in cdn file list");
}

TEST_F(DownloadTest, ADamagedArchiveIsFetchedAgainOnTheNextRun) {
    // Listed with the sum of its damaged bytes: it arrives intact, then fails to extract.
    const std::string whole = MakeZip({{"lib.so", "native"}});
    Publish("dawn/natives.zip", whole.substr(0, whole.size() / 2));
    PublishList();
    for (size_t run = 1; run <= 2; ++run) {
        auto done = Download();
        ASSERT_FALSE(done) << "run " << run;
        EXPECT_NE(done.error().Message().find("extract"), std::string::npos)
            << done.error().Message();
        EXPECT_EQ(Fetches("dawn/natives.zip"), run);
    }
    Publish("dawn/natives.zip", whole);
    PublishList();
    ASSERT_TRUE(Download());
    EXPECT_EQ(ReadFile(home_ / "dawn/natives/lib.so"), "native");
}

TEST_F(DownloadTest, AClientOrVersionThatClimbsOutOfHomeTouchesNothingThere) {
    const std::string outside = "escape-" + std::to_string(::getpid());
    const fs::path parent = home_.Path().parent_path();
    // A snapshot the run would delete as damaged, were it read.
    WriteFile(parent / outside / "launcher_snapshot.json", "{damaged");

    session_.name = "../" + outside;
    auto done = Download();
    ASSERT_FALSE(done);
    EXPECT_EQ(done.error().Message(), "client ../" + outside + " download error: unsafe path ../" +
                                          outside + " in cdn file list");
    EXPECT_EQ(ReadFile(parent / outside / "launcher_snapshot.json"), "{damaged");
    EXPECT_EQ(server_.RequestCount(), 0u);

    session_.name = "dawn";
    for (const std::string& version :
         {"../" + outside + "-v", PathToUtf8(parent / (outside + "-abs"))}) {
        model::ClientCdnResponse doc;
        doc.version = version;
        doc.files.push_back(files_["dawn/manifest.json"]);
        server_.Serve("/3/client/dawn", ServedFile::Bytes(*json::Marshal(doc)));
        done = Download();
        ASSERT_FALSE(done) << version;
        EXPECT_EQ(done.error().Message(),
                  "client dawn download error: unsafe path " + version + " in cdn file list");
        // Neither now nor on the next run: the refused version is not kept.
        ASSERT_FALSE(Download());
    }
    EXPECT_FALSE(fs::exists(parent / (outside + "-v")));
    EXPECT_FALSE(fs::exists(parent / (outside + "-abs")));
    fs::remove_all(parent / outside);
}

TEST_F(DownloadTest, CancellingBeforeTheTransfersEndsTheRunWithoutThem) {
    ServedFile recipe = ServedFile::Bytes(kRecipe);
    recipe.hold_answer = true;
    server_.Serve("/files/dawn/manifest.json", recipe);

    std::thread canceller([&] {
        ASSERT_TRUE(server_.WaitHeld("/files/dawn/manifest.json"));
        auto cancel = session_.ReadState().cancel;
        ASSERT_TRUE(cancel);
        cancel();
        server_.Release("/files/dawn/manifest.json");
    });
    auto done = Download();
    canceller.join();
    ASSERT_FALSE(done);
    EXPECT_TRUE(done.error().Is(ErrorKind::kCancelled)) << done.error().Message();
    EXPECT_TRUE(done.error().Message().starts_with("client dawn download error: "))
        << done.error().Message();
    EXPECT_EQ(Fetches("dawn/mods/a.jar"), 0u);
}

}  // namespace
}  // namespace tarnholt::client

namespace tarnholt::client {
namespace {

TEST_F(DownloadTest, ChangedFilesArePlannedInListOrderAndTheFirstFailureInTheListWins) {
    const std::vector<std::string> paths = PublishNumbered();
    ASSERT_TRUE(Download());

    // Files of different sizes are hashed in whatever order suits the cores;
    // the plan still lists them as the file list does.
    for (int i : {3, 17, 25, 38})
        WriteFile(home_ / paths[i], std::string(static_cast<size_t>(50000 - i * 1000), 'x'));
    for (int i : {5, 11})
        fs::last_write_time(home_ / paths[i],
                            fs::file_time_type::clock::now() + std::chrono::hours(1));
    auto planned = Plan();
    ASSERT_TRUE(planned) << planned.error().Message();
    EXPECT_EQ(*planned, (std::vector<std::string>{paths[3], paths[17], paths[25], paths[38]}));

    // A folder where a file should be cannot be read; a name too long cannot
    // even be looked at. Whichever comes first in the list is the error.
    const std::string too_long = "dawn/lib/f20" + std::string(300, 'n');
    Publish(too_long, "long");
    PublishList();
    struct Case {
        int unreadable;
        bool long_name_first;
        std::string failing;
    };
    const Case cases[] = {
        {10, false, paths[10]},
        {30, true, too_long},
    };
    for (const Case& c : cases) {
        for (const std::string& p : paths)
            fs::last_write_time(home_ / p, fs::file_time_type::clock::now());
        fs::remove(home_ / paths[c.unreadable]);
        fs::create_directories(home_ / paths[c.unreadable]);
        if (c.long_name_first) fs::remove_all(home_ / paths[10]);
        planned = Plan();
        ASSERT_FALSE(planned) << c.failing;
        EXPECT_TRUE(planned.error().Message().starts_with("verifying file " + c.failing + ": "))
            << planned.error().Message();
        fs::remove_all(home_ / paths[c.unreadable]);
        WriteFile(home_ / paths[c.unreadable], "stale");
    }
}

TEST_F(DownloadTest, CancellingWhileAFileIsHashedEndsTheRunWithinARead) {
    const std::vector<std::string> paths = PublishNumbered();
    ASSERT_TRUE(Download());
    const size_t requests = server_.RequestCount();

    // A pipe that never ends stands in for a file too large to wait for.
    const fs::path endless = home_ / paths[20];
    fs::remove(endless);
    ASSERT_EQ(::mkfifo(endless.c_str(), 0600), 0);
    ::signal(SIGPIPE, SIG_IGN);  // a closed pipe is what the feeder waits for
    bool reader_left = false;
    std::thread feeder([&] {
        const int fd = ::open(endless.c_str(), O_WRONLY);  // returns once the hasher opens it
        ASSERT_GE(fd, 0);
        const std::string piece(256 * 1024, 'p');
        auto feed = [&] {
            return ::write(fd, piece.data(), piece.size()) == static_cast<ssize_t>(piece.size());
        };
        EXPECT_TRUE(feed());
        auto cancel = session_.ReadState().cancel;
        ASSERT_TRUE(cancel);
        cancel();
        // The hasher must let go of the file within a read or two; one that
        // only looks at the run between files would read all it is fed.
        for (int i = 0; i < 200 && !reader_left; ++i) reader_left = !feed() && errno == EPIPE;
        ::close(fd);
    });
    auto done = Download();
    feeder.join();
    EXPECT_TRUE(reader_left);
    ASSERT_FALSE(done);
    EXPECT_TRUE(done.error().Is(ErrorKind::kCancelled)) << done.error().Message();
    EXPECT_EQ(server_.RequestCount(), requests + 1);  // the list alone: no transfer
}

}  // namespace
}  // namespace tarnholt::client
