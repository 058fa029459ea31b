// Real chains of self-updates under Windows: a copy of the probe program in a
// folder of its own updates itself from a loopback delivery service and
// restarts, and the new process ends the old one. Windows keeps the file of a
// running executable, so the old build is renamed aside, hidden, and removed
// by its successor once it has ended.
#include <windows.h>
#include <winsock2.h>  // before windows.h, for the loopback server

#include <zlib.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

#include "app/updater/kill_parent.h"
#include "app/updater/updater.h"
#include "base/path.h"
#include "loopback_http_server.h"
#include "platform/md5.h"
#include "platform/process.h"
#include "support/collected_output.h"
#include "support/zlib_compress.h"
#include "windows_support.h"

namespace tarnholt::updater {
namespace {

namespace fs = std::filesystem;

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

void writeFile(const fs::path& path, const std::string& content) {
    std::ofstream(path, std::ios::binary) << content;
}

// The delivery service: fixed documents by path, and every request's path.
class DeliveryService {
public:
    DeliveryService()
        : server_([this](const testing::LoopbackRequest& request,
                         testing::LoopbackConnection& connection) {
              std::string body;
              bool found = false;
              {
                  std::lock_guard lock(mu_);
                  requests_.push_back(request.target);
                  if (auto it = documents_.find(request.target); it != documents_.end()) {
                      body = it->second;
                      found = true;
                  }
              }
              connection.Respond(found ? 200 : 404, {}, found ? body : "not found");
          }) {}

    std::string Base() const { return server_.Url(""); }
    void Set(const std::string& path, const std::string& body) {
        std::lock_guard lock(mu_);
        documents_[path] = body;
    }
    size_t RequestsTo(const std::string& path) {
        std::lock_guard lock(mu_);
        return std::count(requests_.begin(), requests_.end(), path);
    }

private:
    std::mutex mu_;
    std::map<std::string, std::string> documents_;
    std::vector<std::string> requests_;
    testing::LoopbackServer server_;
};

// What a chain printed: the probe's lines, and the log lines (dated) apart.
struct ChainRun {
    Status firstEnded;
    std::vector<std::string> lines;
    std::string log;
};

ChainRun runChain(const std::string& program, std::vector<std::string> args,
                  std::vector<std::string> env = {}) {
    auto output = std::make_shared<testing::CollectedOutput>();
    platform::ProcessOptions options{program, std::move(args), "", output};
    options.env = std::move(env);
    // Wait ends once every process of the chain has let go of the output.
    ChainRun run{platform::RunProcess(std::move(options)), {}, {}};
    std::istringstream text(output->get());
    for (std::string line; std::getline(text, line);) {
        if (line.ends_with('\r')) line.pop_back();
        const bool dated = line.size() > 10 && line[4] == '/' && line[7] == '/' &&
                           std::isdigit(static_cast<unsigned char>(line[0]));
        if (dated)
            run.log += line + "\n";
        else
            run.lines.push_back(line);
    }
    return run;
}

// Ended by TerminateProcess from its successor, with code 1; a launcher that
// ended by itself after a restart would give 0.
void expectKilled(const ChainRun& run) {
    ASSERT_FALSE(run.firstEnded) << run.log;
    const auto* detail = run.firstEnded.error().As<platform::ExitError>();
    ASSERT_NE(detail, nullptr) << run.firstEnded.error().message();
    EXPECT_EQ(detail->code, 1);
}

class WindowsSelfUpdateChain : public ::testing::Test {
protected:
    void SetUp() override {
        original =
            readFile(PathFromUtf8(tarnholt::testing::BesideTests("tarnholt-update-probe.exe")));
        ASSERT_FALSE(original.empty());
        // A folder with a blank and Cyrillic letters, as a player's may be.
        folder = dir.path() / PathFromUtf8("Мой лаунчер");
        fs::create_directories(folder);
        exe = folder / "launcher.exe";
        writeFile(exe, original);
        // Trailing bytes leave the program runnable and give it another sum.
        newBuild = original + "\nnew build\n";
    }

    std::string entry(const std::string& md5, const std::string& versions = "{}") {
        return R"([{"path":")" + LauncherEntryPath() + R"(","md5":")" + md5 + R"(","url":")" +
               cdn.Base() + R"(/files/launcher","versions":)" + versions + "}]";
    }

    std::string exePath() const { return PathToUtf8(exe); }

    tarnholt::testing::WinTempDir dir;
    DeliveryService cdn;
    fs::path folder, exe;
    std::string original, newBuild;
};

TEST_F(WindowsSelfUpdateChain, TheNewBuildReplacesTheOldAndEndsIt) {
    const std::string deflate = R"({"deflate":{"url":")" + cdn.Base() + R"(/files/launcher.z"}})";
    cdn.Set("/3/launcher", entry(platform::Md5Hex(newBuild), deflate));
    cdn.Set("/files/launcher.z", testing::ZlibCompress(newBuild));

    const auto run = runChain(exePath(), {"-cdn", cdn.Base(), "ещё аргумент \"в кавычках\""});

    // The restart handed the arguments on as given; the running old build
    // could not be removed, so it was hidden.
    const std::string args = "args [-cdn][" + cdn.Base() + "][ещё аргумент \"в кавычках\"]";
    EXPECT_EQ(run.lines,
              (std::vector<std::string>{"counter 0", args, "updating", "finishing",
                                        "old file hidden", "counter 1", args, "up to date"}))
        << run.log;
    expectKilled(run);
    EXPECT_EQ(readFile(exe), newBuild);
    EXPECT_FALSE(fs::exists(folder / ".launcher.exe.new"));
    // ...and its successor removed it once it had ended it.
    EXPECT_FALSE(fs::exists(folder / ".launcher.exe.old"));
    EXPECT_NE(run.log.find("Forking new instance"), std::string::npos) << run.log;
    EXPECT_NE(run.log.find("Killed parent process pid"), std::string::npos) << run.log;
    EXPECT_NE(run.log.find("Removed old executable " + PathToUtf8(folder / ".launcher.exe.old")),
              std::string::npos)
        << run.log;
    EXPECT_EQ(cdn.RequestsTo("/files/launcher.z"), 1u);
    EXPECT_EQ(cdn.RequestsTo("/files/launcher"), 0u);
    EXPECT_EQ(cdn.RequestsTo("/3/launcher"), 2u);
}

TEST_F(WindowsSelfUpdateChain, ASwapThatKeepsFailingStopsAtTheCounterLimit) {
    // The download never matches the listed sum, so every process restarts
    // the same old build with the counter one higher.
    cdn.Set("/3/launcher", entry(platform::Md5Hex("what the service promised")));
    cdn.Set("/files/launcher", newBuild);

    const auto run = runChain(exePath(), {"-cdn", cdn.Base()});

    const std::string args = "args [-cdn][" + cdn.Base() + "]";
    std::vector<std::string> expected;
    for (int counter = 0; counter <= 3; ++counter)
        expected.insert(expected.end(), {"counter " + std::to_string(counter), args, "updating",
                                         "finishing", "old file absent"});
    expected.insert(expected.end(), {"counter 4", args, "updating",
                                     "update failed: повторение процесса обновления более 3х раз, "
                                     "невозможно перезаписать файл"});
    EXPECT_EQ(run.lines, expected) << run.log;
    expectKilled(run);
    EXPECT_EQ(readFile(exe), original);
    EXPECT_FALSE(fs::exists(folder / ".launcher.exe.new"));
    // The fifth process refused before downloading.
    EXPECT_EQ(cdn.RequestsTo("/files/launcher"), 4u);
}

TEST_F(WindowsSelfUpdateChain, AnyValueOfTheVariableEndsTheParentAndRemovesTheOldFile) {
    cdn.Set("/3/launcher", entry(platform::Md5Hex(original)));
    writeFile(folder / ".launcher.exe.old", "left by an earlier update");

    // Another program stands in for the launcher that did the update.
    const auto run =
        runChain(tarnholt::testing::EchoArgsPath(), {"run", exePath(), "-cdn", cdn.Base()},
                 {std::string(kUpdateDoneVariable) + "=not a number"});

    EXPECT_EQ(run.lines, (std::vector<std::string>{"counter 0", "args [-cdn][" + cdn.Base() + "]",
                                                   "up to date"}))
        << run.log;
    expectKilled(run);
    EXPECT_FALSE(fs::exists(folder / ".launcher.exe.old"));
    EXPECT_NE(run.log.find("Removed old executable " + PathToUtf8(folder / ".launcher.exe.old")),
              std::string::npos)
        << run.log;
}

}  // namespace
}  // namespace tarnholt::updater
