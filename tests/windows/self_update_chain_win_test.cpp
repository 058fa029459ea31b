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

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

void WriteFile(const fs::path& path, const std::string& content) {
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
    Status first_ended;
    std::vector<std::string> lines;
    std::string log;
};

ChainRun RunChain(const std::string& program, std::vector<std::string> args,
                  std::vector<std::string> env = {}) {
    auto output = std::make_shared<testing::CollectedOutput>();
    platform::ProcessOptions options{program, std::move(args), "", output};
    options.env = std::move(env);
    // Wait ends once every process of the chain has let go of the output.
    ChainRun run{platform::RunProcess(std::move(options)), {}, {}};
    std::istringstream text(output->Get());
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
void ExpectKilled(const ChainRun& run) {
    ASSERT_FALSE(run.first_ended) << run.log;
    const auto* detail = run.first_ended.error().As<platform::ExitError>();
    ASSERT_NE(detail, nullptr) << run.first_ended.error().Message();
    EXPECT_EQ(detail->code, 1);
}

class WindowsSelfUpdateChain : public ::testing::Test {
protected:
    void SetUp() override {
        original_ =
            ReadFile(PathFromUtf8(tarnholt::testing::BesideTests("tarnholt-update-probe.exe")));
        ASSERT_FALSE(original_.empty());
        // A folder with a blank and Cyrillic letters, as a player's may be.
        folder_ = dir_.Path() / PathFromUtf8("Мой лаунчер");
        fs::create_directories(folder_);
        exe_ = folder_ / "launcher.exe";
        WriteFile(exe_, original_);
        // Trailing bytes leave the program runnable and give it another sum.
        new_build_ = original_ + "\nnew build\n";
    }

    std::string Entry(const std::string& md5, const std::string& versions = "{}") {
        return R"([{"path":")" + LauncherEntryPath() + R"(","md5":")" + md5 + R"(","url":")" +
               cdn_.Base() + R"(/files/launcher","versions":)" + versions + "}]";
    }

    std::string ExePath() const { return PathToUtf8(exe_); }

    tarnholt::testing::WinTempDir dir_;
    DeliveryService cdn_;
    fs::path folder_, exe_;
    std::string original_, new_build_;
};

TEST_F(WindowsSelfUpdateChain, TheNewBuildReplacesTheOldAndEndsIt) {
    const std::string deflate = R"({"deflate":{"url":")" + cdn_.Base() + R"(/files/launcher.z"}})";
    cdn_.Set("/3/launcher", Entry(platform::Md5Hex(new_build_), deflate));
    cdn_.Set("/files/launcher.z", testing::ZlibCompress(new_build_));

    const auto run = RunChain(ExePath(), {"-cdn", cdn_.Base(), "ещё аргумент \"в кавычках\""});

    // The restart handed the arguments on as given; the running old build
    // could not be removed, so it was hidden.
    const std::string args = "args [-cdn][" + cdn_.Base() + "][ещё аргумент \"в кавычках\"]";
    EXPECT_EQ(run.lines,
              (std::vector<std::string>{"counter 0", args, "updating", "finishing",
                                        "old file hidden", "counter 1", args, "up to date"}))
        << run.log;
    ExpectKilled(run);
    EXPECT_EQ(ReadFile(exe_), new_build_);
    EXPECT_FALSE(fs::exists(folder_ / ".launcher.exe.new"));
    // ...and its successor removed it once it had ended it.
    EXPECT_FALSE(fs::exists(folder_ / ".launcher.exe.old"));
    EXPECT_NE(run.log.find("Forking new instance"), std::string::npos) << run.log;
    EXPECT_NE(run.log.find("Killed parent process pid"), std::string::npos) << run.log;
    EXPECT_NE(run.log.find("Removed old executable " + PathToUtf8(folder_ / ".launcher.exe.old")),
              std::string::npos)
        << run.log;
    EXPECT_EQ(cdn_.RequestsTo("/files/launcher.z"), 1u);
    EXPECT_EQ(cdn_.RequestsTo("/files/launcher"), 0u);
    EXPECT_EQ(cdn_.RequestsTo("/3/launcher"), 2u);
}

TEST_F(WindowsSelfUpdateChain, ASwapThatKeepsFailingStopsAtTheCounterLimit) {
    // The download never matches the listed sum, so every process restarts
    // the same old build with the counter one higher.
    cdn_.Set("/3/launcher", Entry(platform::Md5Hex("what the service promised")));
    cdn_.Set("/files/launcher", new_build_);

    const auto run = RunChain(ExePath(), {"-cdn", cdn_.Base()});

    const std::string args = "args [-cdn][" + cdn_.Base() + "]";
    std::vector<std::string> expected;
    for (int counter = 0; counter <= 3; ++counter)
        expected.insert(expected.end(), {"counter " + std::to_string(counter), args, "updating",
                                         "finishing", "old file absent"});
    expected.insert(expected.end(), {"counter 4", args, "updating",
                                     "update failed: повторение процесса обновления более 3х раз, "
                                     "невозможно перезаписать файл"});
    EXPECT_EQ(run.lines, expected) << run.log;
    ExpectKilled(run);
    EXPECT_EQ(ReadFile(exe_), original_);
    EXPECT_FALSE(fs::exists(folder_ / ".launcher.exe.new"));
    // The fifth process refused before downloading.
    EXPECT_EQ(cdn_.RequestsTo("/files/launcher"), 4u);
}

TEST_F(WindowsSelfUpdateChain, AnyValueOfTheVariableEndsTheParentAndRemovesTheOldFile) {
    cdn_.Set("/3/launcher", Entry(platform::Md5Hex(original_)));
    WriteFile(folder_ / ".launcher.exe.old", "left by an earlier update");

    // Another program stands in for the launcher that did the update.
    const auto run =
        RunChain(tarnholt::testing::EchoArgsPath(), {"run", ExePath(), "-cdn", cdn_.Base()},
                 {std::string(kUpdateDoneVariable) + "=not a number"});

    EXPECT_EQ(run.lines, (std::vector<std::string>{"counter 0", "args [-cdn][" + cdn_.Base() + "]",
                                                   "up to date"}))
        << run.log;
    ExpectKilled(run);
    EXPECT_FALSE(fs::exists(folder_ / ".launcher.exe.old"));
    EXPECT_NE(run.log.find("Removed old executable " + PathToUtf8(folder_ / ".launcher.exe.old")),
              std::string::npos)
        << run.log;
}

}  // namespace
}  // namespace tarnholt::updater
