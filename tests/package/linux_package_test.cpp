// The Linux package as a player gets it: unpacked, installed by its install.sh
// into scratch home folders, started from its menu entry on a private X
// display, updated in place from the demo network, and uninstalled.
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include "app/updater/updater.h"
#include "build/build_info.h"
#include "platform/md5.h"
#include "support/child_process.h"
#include "support/temp_dir.h"
#include "support/xvfb.h"

namespace tarnholt {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::ReadFile;
using testing::TempDir;
using Env = std::map<std::string, std::string>;

const std::string kName = "tarnholt-launcher";
const std::vector<int> kIconSizes{16, 32, 48, 64, 128, 256};

struct Ran {
    int code = -1;
    std::string out, err;
};

Ran run(const std::string& program, const std::vector<std::string>& args, const Env& env = {}) {
    testing::ChildProcess child(program, args, env);
    Ran ran;
    while (auto line = child.ReadLine(120s)) ran.out += *line + "\n";
    ran.code = child.Wait(60s).value_or(-1);
    ran.err = child.Stderr();
    return ran;
}

// install.sh as a player runs it: the variables a case does not set are
// absent, whatever the test's own environment holds.
Ran installSh(const fs::path& script, const std::vector<std::string>& args, const Env& env) {
    std::vector<std::string> full;
    for (const char* name : {"XDG_DATA_HOME", "SUDO_USER", "SUDO_UID"})
        if (!env.contains(name)) full.insert(full.end(), {"-u", name});
    full.push_back(script.string());
    full.insert(full.end(), args.begin(), args.end());
    return run("/usr/bin/env", full, env);
}

std::set<std::string> tree(const fs::path& root) {
    std::set<std::string> paths;
    if (!fs::exists(root)) return paths;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        paths.insert(fs::relative(entry.path(), root).generic_string());
    return paths;
}

bool executable(const fs::path& file) {
    return (fs::status(file).permissions() & fs::perms::owner_exec) != fs::perms::none;
}

std::pair<int, int> pngSize(const fs::path& file) {
    const std::string png = ReadFile(file);
    if (png.size() < 24 || png.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) return {0, 0};
    auto be32 = [&](size_t at) {
        int v = 0;
        for (size_t i = 0; i < 4; ++i) v = v << 8 | static_cast<unsigned char>(png[at + i]);
        return v;
    };
    return {be32(16), be32(20)};
}

// The keys of a desktop entry's main group, values as written.
std::map<std::string, std::string> desktopEntry(const fs::path& file) {
    std::map<std::string, std::string> keys;
    std::istringstream in(ReadFile(file));
    bool main = false;
    for (std::string line; std::getline(in, line);) {
        if (line.starts_with("[")) {
            main = line == "[Desktop Entry]";
        } else if (auto eq = line.find('='); main && eq != std::string::npos) {
            keys[line.substr(0, eq)] = line.substr(eq + 1);
        }
    }
    return keys;
}

// A string value: \s \n \t \r \\ as the desktop entry rules read them.
std::string unescapeValue(const std::string& value) {
    std::string text;
    for (size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '\\' || i + 1 == value.size()) {
            text += value[i];
            continue;
        }
        const char c = value[++i];
        text += c == 's' ? ' ' : c == 'n' ? '\n' : c == 't' ? '\t' : c == 'r' ? '\r' : c;
    }
    return text;
}

// The program and arguments an Exec value starts: quoted arguments with
// backslash escapes, %% for a percent sign.
std::vector<std::string> execArguments(const std::string& value) {
    const std::string text = unescapeValue(value);
    std::vector<std::string> args;
    std::string arg;
    bool quoted = false, started = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '%' && i + 1 < text.size() && text[i + 1] == '%') {
            arg += '%';
            ++i;
            started = true;
        } else if (quoted) {
            if (c == '\\' && i + 1 < text.size())
                arg += text[++i];
            else if (c == '"')
                quoted = false;
            else
                arg += c;
        } else if (c == '"') {
            quoted = started = true;
        } else if (c == ' ') {
            if (started) args.push_back(arg);
            arg.clear();
            started = false;
        } else {
            arg += c;
            started = true;
        }
    }
    if (started) args.push_back(arg);
    return args;
}

// Where one install puts things.
struct Places {
    fs::path data, bin;
    fs::path app() const { return data / kName; }
    fs::path exe() const { return app() / kName; }
    fs::path link() const { return bin / kName; }
    fs::path desktop() const { return data / "applications" / (kName + ".desktop"); }
    fs::path icon(const std::string& size, const std::string& ext) const {
        return data / "icons" / "hicolor" / size / "apps" / (kName + "." + ext);
    }
};

bool alive(int pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return false;
    const size_t close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z';
}

// A launcher that is not our child (the one an update started) ends with the test.
struct Stray {
    int pid = 0;
    ~Stray() {
        if (pid > 0 && alive(pid)) ::kill(pid, SIGKILL);
    }
};

class Devnet {
public:
    explicit Devnet(std::vector<std::string> args)
        : process_(TARNHOLT_DEVNET_PATH, withListen(std::move(args))) {
        auto line = process_.ReadLine(60s);
        if (!line || !line->starts_with("devnet http://"))
            throw std::runtime_error("the demo network did not start: " + process_.Stderr());
    }
    ~Devnet() {
        process_.Signal(SIGTERM);
        process_.Wait(10s);
    }

private:
    static std::vector<std::string> withListen(std::vector<std::string> args) {
        args.insert(args.begin(), {"-listen", "127.0.0.1:0"});
        return args;
    }
    testing::ChildProcess process_;
};

// The MD5 the network's launcher document lists for this platform's build.
std::string listedLauncherMd5(const fs::path& networkFile) {
    const std::string cdn = nlohmann::json::parse(ReadFile(networkFile)).at("cdn");
    std::smatch m;
    if (!std::regex_match(cdn, m, std::regex(R"((http://[^/]+)(.*))"))) return "";
    httplib::Client client(m[1].str());
    auto res = client.Get(m[2].str() + "/3/launcher");
    if (!res || res->status != 200) return "";
    for (const auto& entry : nlohmann::json::parse(res->body))
        if (entry.value("path", "") == updater::LauncherEntryPath()) return entry.value("md5", "");
    return "";
}

class LinuxPackage : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(unpacked);
        Ran untar = run("/usr/bin/tar", {"-xzf", TARNHOLT_LINUX_PACKAGE, "-C", unpacked.string()});
        ASSERT_EQ(untar.code, 0) << untar.err;
    }

    fs::path top() const { return unpacked / (kName + "-" + TARNHOLT_PRODUCT_VERSION); }
    fs::path script() const { return top() / "install.sh"; }

    // Every installed file is the package's, and the menu entry starts the program.
    void expectInstalled(const Places& at) {
        EXPECT_EQ(ReadFile(at.exe()), ReadFile(top() / kName));
        EXPECT_TRUE(executable(at.exe()));
        EXPECT_TRUE(executable(at.app() / "install.sh"));
        ASSERT_TRUE(fs::is_symlink(at.link()));
        EXPECT_EQ(fs::read_symlink(at.link()), at.exe());

        Ran valid = run("/usr/bin/desktop-file-validate", {at.desktop().string()});
        EXPECT_EQ(valid.code, 0) << valid.out << valid.err;
        auto entry = desktopEntry(at.desktop());
        EXPECT_EQ(execArguments(entry["Exec"]), std::vector<std::string>{at.exe().string()})
            << entry["Exec"];
        EXPECT_EQ(unescapeValue(entry["TryExec"]), at.exe().string());
        EXPECT_EQ(entry["Icon"], kName);

        for (int size : kIconSizes) {
            const std::string dir = std::to_string(size) + "x" + std::to_string(size);
            EXPECT_EQ(ReadFile(at.icon(dir, "png")),
                      ReadFile(top() / "icons" / dir / (kName + ".png")))
                << dir;
        }
        EXPECT_EQ(ReadFile(at.icon("scalable", "svg")),
                  ReadFile(top() / "icons/scalable" / (kName + ".svg")));
    }

    TempDir scratch;
    fs::path unpacked = scratch / "unpacked";
};

TEST_F(LinuxPackage, HoldsTheBuiltLauncherItsIconsAndMenuEntry) {
    const std::string t = kName + "-" + TARNHOLT_PRODUCT_VERSION;
    std::set<std::string> expected{t,
                                   t + "/" + kName,
                                   t + "/install.sh",
                                   t + "/" + kName + ".desktop",
                                   t + "/README.txt",
                                   t + "/VERSION",
                                   t + "/icons",
                                   t + "/icons/scalable",
                                   t + "/icons/scalable/" + kName + ".svg"};
    for (int size : kIconSizes) {
        const std::string dir = t + "/icons/" + std::to_string(size) + "x" + std::to_string(size);
        expected.insert({dir, dir + "/" + kName + ".png"});
    }
    EXPECT_EQ(tree(unpacked), expected);

    EXPECT_EQ(ReadFile(top() / kName), ReadFile(TARNHOLT_LAUNCHER_PATH));
    EXPECT_TRUE(executable(top() / kName));
    EXPECT_TRUE(executable(top() / "install.sh"));
    EXPECT_FALSE(executable(top() / (kName + ".desktop")));
    EXPECT_EQ(ReadFile(top() / "VERSION"), std::string(TARNHOLT_PRODUCT_VERSION) + " (build " +
                                               std::string(build::LauncherVersion) + ")\n");
    for (int size : kIconSizes) {
        const std::string dir = std::to_string(size) + "x" + std::to_string(size);
        EXPECT_EQ(pngSize(top() / "icons" / dir / (kName + ".png")), std::make_pair(size, size))
            << dir;
    }
    EXPECT_NE(ReadFile(top() / "icons/scalable" / (kName + ".svg")).find("<svg"),
              std::string::npos);

    Ran valid = run("/usr/bin/desktop-file-validate", {(top() / (kName + ".desktop")).string()});
    EXPECT_EQ(valid.code, 0) << valid.out << valid.err;

    // Owned by nobody in particular, whoever packed it.
    Ran listing = run("/usr/bin/tar", {"--numeric-owner", "-tvzf", TARNHOLT_LINUX_PACKAGE});
    ASSERT_EQ(listing.code, 0) << listing.err;
    std::istringstream lines(listing.out);
    for (std::string line; std::getline(lines, line);)
        EXPECT_NE(line.find(" 0/0 "), std::string::npos) << line;
}

TEST_F(LinuxPackage, InstallsWhereItIsToldAndUninstallRemovesOnlyItsOwn) {
    struct Case {
        const char* name;
        const char* xdgDataHome;  // "" unset; "abs" a folder of the scratch space
        bool prefix;
    };
    for (const Case& c : {Case{"home folder", "", false}, Case{"XDG_DATA_HOME", "abs", false},
                          Case{"relative XDG_DATA_HOME is ignored", "relative/share", false},
                          Case{"--prefix", "abs", true}}) {
        SCOPED_TRACE(c.name);
        TempDir user;
        const fs::path home = user / "Player Home", xdg = user / "xdg \"data\" $HOME",
                       prefix = user / "pre fix";
        fs::create_directories(home);
        Env env{{"HOME", home.string()}, {"PATH", "/usr/bin:/bin"}};
        std::vector<std::string> args;
        Places at{home / ".local/share", home / ".local/bin"};
        if (std::string(c.xdgDataHome) == "abs") {
            env["XDG_DATA_HOME"] = xdg.string();
            at.data = xdg;
        } else if (*c.xdgDataHome) {
            env["XDG_DATA_HOME"] = c.xdgDataHome;
        }
        if (c.prefix) {
            args = {"--prefix", prefix.string()};
            at = {prefix / "share", prefix / "bin"};
        }
        // The player's own things beside the install, which outlive it.
        testing::WriteFile(at.data / "applications" / "other.desktop", "[Desktop Entry]\n");
        testing::WriteFile(at.data / ".tarnholt" / "launcher.json", "{}");
        const auto before = tree(user.path());

        Ran installed = installSh(script(), args, env);
        ASSERT_EQ(installed.code, 0) << installed.out << installed.err;
        expectInstalled(at);
        EXPECT_NE(installed.out.find(at.app().string() + "/install.sh --uninstall"),
                  std::string::npos)
            << installed.out;
        EXPECT_NE(installed.out.find(at.bin.string() + " is not on your PATH"), std::string::npos)
            << installed.out;
        const auto after = tree(user.path());

        // Again over itself: the same files, nothing more.
        Ran again = installSh(script(), args, env);
        ASSERT_EQ(again.code, 0) << again.err;
        EXPECT_EQ(tree(user.path()), after);

        // The installed copy only uninstalls: the program's sources are not beside it.
        Ran copy = installSh(at.app() / "install.sh", args, env);
        EXPECT_EQ(copy.code, 1);
        EXPECT_NE(copy.err.find("run install.sh from the unpacked package folder"),
                  std::string::npos)
            << copy.err;

        // What a self-update leaves beside the program while it runs goes too.
        testing::WriteFile(at.app() / ("." + kName + ".old"), "the previous build");
        args.push_back("--uninstall");
        Ran removed = installSh(at.app() / "install.sh", args, env);
        ASSERT_EQ(removed.code, 0) << removed.err;
        EXPECT_NE(removed.out.find("were kept"), std::string::npos) << removed.out;
        EXPECT_EQ(tree(user.path()), before);
    }
}

TEST_F(LinuxPackage, RefusalsAreSentencesAndChangeNothing) {
    TempDir user;
    const fs::path home = user / "home";
    fs::create_directories(home);
    testing::WriteFile(user / "blocked", "a file where a folder would go");
    struct Refusal {
        const char* name;
        std::vector<std::string> args;
        Env env;
        int code;
        const char* says;
    };
    std::vector<Refusal> refusals{
        {"unknown argument", {"--frobnicate"}, {}, 2, "unknown argument \"--frobnicate\""},
        {"--prefix without a folder", {"--prefix"}, {}, 2, "--prefix needs a folder"},
        {"nothing installed",
         {"--uninstall"},
         {},
         1,
         "nothing to uninstall: there is no installation record"},
        {"no home folder", {}, {{"HOME", ""}}, 1, "HOME is not set"},
        {"a file in the way",
         {"--prefix", (user / "blocked").string()},
         {},
         1,
         "cannot create the folder"},
    };
    // Root's files in a player's home would stop the launcher from updating itself.
    if (::getuid() == 0)
        refusals.push_back({"under sudo",
                            {},
                            {{"SUDO_USER", "player"}, {"SUDO_UID", "1000"}},
                            1,
                            "run install.sh as player, without sudo"});
    const auto before = tree(user.path());
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.name);
        Env env{{"HOME", home.string()}, {"PATH", "/usr/bin:/bin"}};
        for (const auto& [k, v] : r.env) env[k] = v;
        Ran ran = installSh(script(), r.args, env);
        EXPECT_EQ(ran.code, r.code) << ran.out << ran.err;
        EXPECT_NE(ran.err.find(r.says), std::string::npos) << ran.err;
        EXPECT_EQ(tree(user.path()), before);
    }
}

TEST_F(LinuxPackage, InstalledLauncherStartsFromItsMenuEntryAndUpdatesItselfInPlace) {
    TempDir user;
    const fs::path home = user / "Player Home";
    const Places at{home / ".local/share", home / ".local/bin"};
    fs::create_directories(home);
    Env env{
        {"HOME", home.string()}, {"XDG_DATA_HOME", at.data.string()}, {"PATH", "/usr/bin:/bin"}};
    Ran installed = installSh(script(), {}, env);
    ASSERT_EQ(installed.code, 0) << installed.err;
    const std::string packaged = ReadFile(at.exe());

    // The demo network offers a build of the installed program with another MD5.
    const fs::path networkFile = user / "network.json";
    Devnet net(
        {"-launcher", at.exe().string(), "-offer-update", "-network-file", networkFile.string()});
    const std::string offered = listedLauncherMd5(networkFile);
    ASSERT_FALSE(offered.empty());
    ASSERT_NE(offered, platform::Md5Hex(packaged));

    const auto entry = desktopEntry(at.desktop());
    const std::vector<std::string> argv = execArguments(entry.at("Exec"));
    ASSERT_EQ(argv, std::vector<std::string>{at.exe().string()});
    testing::Xvfb x;
    Env session = env;
    session.insert({{"DISPLAY", x.Display()},
                    {"XDG_CONFIG_HOME", (user / "config").string()},
                    {"XDG_CACHE_HOME", (user / "cache").string()},
                    {"WEBKIT_DISABLE_DMABUF_RENDERER", "1"},
                    {"LIBGL_ALWAYS_SOFTWARE", "1"},
                    {"TARNHOLT_NETWORK", networkFile.string()},
                    {"TARNHOLT_CHECK_UPDATE", "1"}});
    testing::ChildProcess first(argv[0], {argv.begin() + 1, argv.end()}, session);

    // The started launcher finds the update, replaces its file and restarts;
    // the new process ends it and opens the window.
    ASSERT_TRUE(first.Wait(120s)) << first.Stderr();
    const std::string window = x.WaitForWindow("Tarnholt", 90s);
    ASSERT_FALSE(window.empty()) << first.Stderr();
    auto pid = x.Tool("xdotool", {"getwindowpid", window});
    ASSERT_TRUE(pid && pid->size() == 1);
    Stray updated{std::stoi(pid->front())};
    EXPECT_EQ(fs::read_symlink("/proc/" + pid->front() + "/exe"), at.exe());
    EXPECT_EQ(platform::Md5Hex(ReadFile(at.exe())), offered);
    EXPECT_TRUE(executable(at.exe()));
    EXPECT_FALSE(fs::exists(at.app() / ("." + kName + ".new")));
    EXPECT_FALSE(fs::exists(at.app() / ("." + kName + ".old")));
    const std::string log = ReadFile(at.data / ".tarnholt" / "launcher.log");
    for (const char* line :
         {"Found an update for launcher", "Forking new instance", "Killed parent process pid"})
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;

    // The desktop matches the window to the menu entry (and its icon) by class.
    auto wmClass = x.Tool("xprop", {"-id", window, "WM_CLASS"});
    ASSERT_TRUE(wmClass && !wmClass->empty());
    EXPECT_NE(wmClass->front().find("\"" + entry.at("StartupWMClass") + "\""), std::string::npos)
        << wmClass->front();

    // Ctrl+C's signal closes it as the player would.
    ::kill(updated.pid, SIGTERM);
    for (int i = 0; i < 300 && alive(updated.pid); ++i) std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(alive(updated.pid));

    std::vector<std::string> recorded;
    std::istringstream record(ReadFile(at.app() / "installed-files"));
    for (std::string line; std::getline(record, line);) recorded.push_back(line);
    ASSERT_FALSE(recorded.empty());
    Ran removed = installSh(at.app() / "install.sh", {"--uninstall"}, env);
    ASSERT_EQ(removed.code, 0) << removed.err;
    // All it made is gone but the folders that now hold the player's games,
    // settings and log.
    const std::string kept = (at.data / ".tarnholt").string();
    EXPECT_TRUE(fs::exists(kept + "/launcher.log"));
    for (const std::string& line : recorded) {
        const std::string path = line.substr(line.find(' ') + 1);
        const bool holdsKept = line.starts_with("dir ") && kept.starts_with(path + "/");
        EXPECT_EQ(fs::exists(fs::symlink_status(path)), holdsKept) << line;
    }
    EXPECT_FALSE(fs::exists(at.app()));
}

}  // namespace
}  // namespace tarnholt
