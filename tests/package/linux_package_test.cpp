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

Ran RunProgram(const std::string& program, const std::vector<std::string>& args,
               const Env& env = {}) {
    testing::ChildProcess child(program, args, env);
    Ran ran;
    while (auto line = child.ReadLine(120s)) ran.out += *line + "\n";
    ran.code = child.Wait(60s).value_or(-1);
    ran.err = child.Stderr();
    return ran;
}

// install.sh as a player runs it: the variables a case does not set are
// absent, whatever the test's own environment holds.
Ran InstallSh(const fs::path& script, const std::vector<std::string>& args, const Env& env) {
    std::vector<std::string> full;
    for (const char* name : {"XDG_DATA_HOME", "SUDO_USER", "SUDO_UID"})
        if (!env.contains(name)) full.insert(full.end(), {"-u", name});
    full.push_back(script.string());
    full.insert(full.end(), args.begin(), args.end());
    return RunProgram("/usr/bin/env", full, env);
}

std::set<std::string> Tree(const fs::path& root) {
    std::set<std::string> paths;
    if (!fs::exists(root)) return paths;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        paths.insert(fs::relative(entry.path(), root).generic_string());
    return paths;
}

bool Executable(const fs::path& file) {
    return (fs::status(file).permissions() & fs::perms::owner_exec) != fs::perms::none;
}

std::pair<int, int> PngSize(const fs::path& file) {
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
std::map<std::string, std::string> DesktopEntry(const fs::path& file) {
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
std::string UnescapeValue(const std::string& value) {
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
std::vector<std::string> ExecArguments(const std::string& value) {
    const std::string text = UnescapeValue(value);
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
    fs::path App() const { return data / kName; }
    fs::path Exe() const { return App() / kName; }
    fs::path Link() const { return bin / kName; }
    fs::path Desktop() const { return data / "applications" / (kName + ".desktop"); }
    fs::path Icon(const std::string& size, const std::string& ext) const {
        return data / "icons" / "hicolor" / size / "apps" / (kName + "." + ext);
    }
};

bool Alive(int pid) {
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
        if (pid > 0 && Alive(pid)) ::kill(pid, SIGKILL);
    }
};

class Devnet {
public:
    explicit Devnet(std::vector<std::string> args)
        : process_(TARNHOLT_DEVNET_PATH, WithListen(std::move(args))) {
        auto line = process_.ReadLine(60s);
        if (!line || !line->starts_with("devnet http://"))
            throw std::runtime_error("the demo network did not start: " + process_.Stderr());
    }
    ~Devnet() {
        process_.Signal(SIGTERM);
        process_.Wait(10s);
    }

private:
    static std::vector<std::string> WithListen(std::vector<std::string> args) {
        args.insert(args.begin(), {"-listen", "127.0.0.1:0"});
        return args;
    }
    testing::ChildProcess process_;
};

// The MD5 the network's launcher document lists for this platform's build.
std::string ListedLauncherMd5(const fs::path& network_file) {
    const std::string cdn = nlohmann::json::parse(ReadFile(network_file)).at("cdn");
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
        fs::create_directories(unpacked_);
        Ran untar =
            RunProgram("/usr/bin/tar", {"-xzf", TARNHOLT_LINUX_PACKAGE, "-C", unpacked_.string()});
        ASSERT_EQ(untar.code, 0) << untar.err;
    }

    fs::path Top() const { return unpacked_ / (kName + "-" + TARNHOLT_PRODUCT_VERSION); }
    fs::path Script() const { return Top() / "install.sh"; }

    // Every installed file is the package's, and the menu entry starts the program.
    void ExpectInstalled(const Places& at) {
        EXPECT_EQ(ReadFile(at.Exe()), ReadFile(Top() / kName));
        EXPECT_TRUE(Executable(at.Exe()));
        EXPECT_TRUE(Executable(at.App() / "install.sh"));
        ASSERT_TRUE(fs::is_symlink(at.Link()));
        EXPECT_EQ(fs::read_symlink(at.Link()), at.Exe());

        Ran valid = RunProgram("/usr/bin/desktop-file-validate", {at.Desktop().string()});
        EXPECT_EQ(valid.code, 0) << valid.out << valid.err;
        auto entry = DesktopEntry(at.Desktop());
        EXPECT_EQ(ExecArguments(entry["Exec"]), std::vector<std::string>{at.Exe().string()})
            << entry["Exec"];
        EXPECT_EQ(UnescapeValue(entry["TryExec"]), at.Exe().string());
        EXPECT_EQ(entry["Icon"], kName);

        for (int size : kIconSizes) {
            const std::string dir = std::to_string(size) + "x" + std::to_string(size);
            EXPECT_EQ(ReadFile(at.Icon(dir, "png")),
                      ReadFile(Top() / "icons" / dir / (kName + ".png")))
                << dir;
        }
        EXPECT_EQ(ReadFile(at.Icon("scalable", "svg")),
                  ReadFile(Top() / "icons/scalable" / (kName + ".svg")));
    }

    TempDir scratch_;
    fs::path unpacked_ = scratch_ / "unpacked";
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
    EXPECT_EQ(Tree(unpacked_), expected);

    EXPECT_EQ(ReadFile(Top() / kName), ReadFile(TARNHOLT_LAUNCHER_PATH));
    EXPECT_TRUE(Executable(Top() / kName));
    EXPECT_TRUE(Executable(Top() / "install.sh"));
    EXPECT_FALSE(Executable(Top() / (kName + ".desktop")));
    EXPECT_EQ(ReadFile(Top() / "VERSION"), std::string(TARNHOLT_PRODUCT_VERSION) + " (build " +
                                               std::string(build::kLauncherVersion) + ")\n");
    for (int size : kIconSizes) {
        const std::string dir = std::to_string(size) + "x" + std::to_string(size);
        EXPECT_EQ(PngSize(Top() / "icons" / dir / (kName + ".png")), std::make_pair(size, size))
            << dir;
    }
    EXPECT_NE(ReadFile(Top() / "icons/scalable" / (kName + ".svg")).find("<svg"),
              std::string::npos);

    Ran valid =
        RunProgram("/usr/bin/desktop-file-validate", {(Top() / (kName + ".desktop")).string()});
    EXPECT_EQ(valid.code, 0) << valid.out << valid.err;

    // Owned by nobody in particular, whoever packed it.
    Ran listing = RunProgram("/usr/bin/tar", {"--numeric-owner", "-tvzf", TARNHOLT_LINUX_PACKAGE});
    ASSERT_EQ(listing.code, 0) << listing.err;
    std::istringstream lines(listing.out);
    for (std::string line; std::getline(lines, line);)
        EXPECT_NE(line.find(" 0/0 "), std::string::npos) << line;
}

TEST_F(LinuxPackage, InstallsWhereItIsToldAndUninstallRemovesOnlyItsOwn) {
    struct Case {
        const char* name;
        const char* xdg_data_home;  // "" unset; "abs" a folder of the scratch space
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
        if (std::string(c.xdg_data_home) == "abs") {
            env["XDG_DATA_HOME"] = xdg.string();
            at.data = xdg;
        } else if (*c.xdg_data_home) {
            env["XDG_DATA_HOME"] = c.xdg_data_home;
        }
        if (c.prefix) {
            args = {"--prefix", prefix.string()};
            at = {prefix / "share", prefix / "bin"};
        }
        // The player's own things beside the install, which outlive it.
        testing::WriteFile(at.data / "applications" / "other.desktop", "[Desktop Entry]\n");
        testing::WriteFile(at.data / ".tarnholt" / "launcher.json", "{}");
        const auto before = Tree(user.Path());

        Ran installed = InstallSh(Script(), args, env);
        ASSERT_EQ(installed.code, 0) << installed.out << installed.err;
        ExpectInstalled(at);
        EXPECT_NE(installed.out.find(at.App().string() + "/install.sh --uninstall"),
                  std::string::npos)
            << installed.out;
        EXPECT_NE(installed.out.find(at.bin.string() + " is not on your PATH"), std::string::npos)
            << installed.out;
        const auto after = Tree(user.Path());

        // Again over itself: the same files, nothing more.
        Ran again = InstallSh(Script(), args, env);
        ASSERT_EQ(again.code, 0) << again.err;
        EXPECT_EQ(Tree(user.Path()), after);

        // The installed copy only uninstalls: the program's sources are not beside it.
        Ran copy = InstallSh(at.App() / "install.sh", args, env);
        EXPECT_EQ(copy.code, 1);
        EXPECT_NE(copy.err.find("run install.sh from the unpacked package folder"),
                  std::string::npos)
            << copy.err;

        // What a self-update leaves beside the program while it runs goes too.
        testing::WriteFile(at.App() / ("." + kName + ".old"), "the previous build");
        args.push_back("--uninstall");
        Ran removed = InstallSh(at.App() / "install.sh", args, env);
        ASSERT_EQ(removed.code, 0) << removed.err;
        EXPECT_NE(removed.out.find("were kept"), std::string::npos) << removed.out;
        EXPECT_EQ(Tree(user.Path()), before);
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
    const auto before = Tree(user.Path());
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.name);
        Env env{{"HOME", home.string()}, {"PATH", "/usr/bin:/bin"}};
        for (const auto& [k, v] : r.env) env[k] = v;
        Ran ran = InstallSh(Script(), r.args, env);
        EXPECT_EQ(ran.code, r.code) << ran.out << ran.err;
        EXPECT_NE(ran.err.find(r.says), std::string::npos) << ran.err;
        EXPECT_EQ(Tree(user.Path()), before);
    }
}

TEST_F(LinuxPackage, InstalledLauncherStartsFromItsMenuEntryAndUpdatesItselfInPlace) {
    TempDir user;
    const fs::path home = user / "Player Home";
    const Places at{home / ".local/share", home / ".local/bin"};
    fs::create_directories(home);
    Env env{
        {"HOME", home.string()}, {"XDG_DATA_HOME", at.data.string()}, {"PATH", "/usr/bin:/bin"}};
    Ran installed = InstallSh(Script(), {}, env);
    ASSERT_EQ(installed.code, 0) << installed.err;
    const std::string packaged = ReadFile(at.Exe());

    // The demo network offers a build of the installed program with another MD5.
    const fs::path network_file = user / "network.json";
    Devnet net(
        {"-launcher", at.Exe().string(), "-offer-update", "-network-file", network_file.string()});
    const std::string offered = ListedLauncherMd5(network_file);
    ASSERT_FALSE(offered.empty());
    ASSERT_NE(offered, platform::Md5Hex(packaged));

    const auto entry = DesktopEntry(at.Desktop());
    const std::vector<std::string> argv = ExecArguments(entry.at("Exec"));
    ASSERT_EQ(argv, std::vector<std::string>{at.Exe().string()});
    testing::Xvfb x;
    Env session = env;
    session.insert({{"DISPLAY", x.Display()},
                    {"XDG_CONFIG_HOME", (user / "config").string()},
                    {"XDG_CACHE_HOME", (user / "cache").string()},
                    {"WEBKIT_DISABLE_DMABUF_RENDERER", "1"},
                    {"LIBGL_ALWAYS_SOFTWARE", "1"},
                    {"TARNHOLT_NETWORK", network_file.string()},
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
    EXPECT_EQ(fs::read_symlink("/proc/" + pid->front() + "/exe"), at.Exe());
    EXPECT_EQ(platform::Md5Hex(ReadFile(at.Exe())), offered);
    EXPECT_TRUE(Executable(at.Exe()));
    EXPECT_FALSE(fs::exists(at.App() / ("." + kName + ".new")));
    EXPECT_FALSE(fs::exists(at.App() / ("." + kName + ".old")));
    const std::string log = ReadFile(at.data / ".tarnholt" / "launcher.log");
    for (const char* line :
         {"Found an update for launcher", "Forking new instance", "Killed parent process pid"})
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;

    // The desktop matches the window to the menu entry (and its icon) by class.
    auto wm_class = x.Tool("xprop", {"-id", window, "WM_CLASS"});
    ASSERT_TRUE(wm_class && !wm_class->empty());
    EXPECT_NE(wm_class->front().find("\"" + entry.at("StartupWMClass") + "\""), std::string::npos)
        << wm_class->front();

    // Ctrl+C's signal closes it as the player would.
    ::kill(updated.pid, SIGTERM);
    for (int i = 0; i < 300 && Alive(updated.pid); ++i) std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(Alive(updated.pid));

    std::vector<std::string> recorded;
    std::istringstream record(ReadFile(at.App() / "installed-files"));
    for (std::string line; std::getline(record, line);) recorded.push_back(line);
    ASSERT_FALSE(recorded.empty());
    Ran removed = InstallSh(at.App() / "install.sh", {"--uninstall"}, env);
    ASSERT_EQ(removed.code, 0) << removed.err;
    // All it made is gone but the folders that now hold the player's games,
    // settings and log.
    const std::string kept = (at.data / ".tarnholt").string();
    EXPECT_TRUE(fs::exists(kept + "/launcher.log"));
    for (const std::string& line : recorded) {
        const std::string path = line.substr(line.find(' ') + 1);
        const bool holds_kept = line.starts_with("dir ") && kept.starts_with(path + "/");
        EXPECT_EQ(fs::exists(fs::symlink_status(path)), holds_kept) << line;
    }
    EXPECT_FALSE(fs::exists(at.App()));
}

}  // namespace
}  // namespace tarnholt
