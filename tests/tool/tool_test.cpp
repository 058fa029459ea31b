// tarnholt-tool as an operator runs it: a real process, its output and exit code.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <thread>

#include "client/transfer_server.h"
#include "json/json.h"
#include "model/cdn.h"
#include "platform/md5.h"
#include "support/child_process.h"
#include "support/temp_dir.h"

namespace tarnholt::testing {
namespace {

// The resume record's two fields, read here as any other reader would.
struct ResumeRecord {
    std::string md5;
    int64_t saved = 0;
    static constexpr auto JsonFields() {
        return std::make_tuple(json::Field("md5", &ResumeRecord::md5),
                               json::Field("saved", &ResumeRecord::saved));
    }
};

// What one run left behind. `code` is -1 when the process did not end within the wait, which no
// expected code here (0, 1 or 2) can equal.
struct ToolRun {
    int code = -1;
    std::string out;
    std::string err;
};

// Runs the tool to its end. Standard output is read first, line by line until ReadLine yields
// nothing, then the exit is awaited, then standard error is taken whole. Lines are joined with
// "\n" between them, so `out` lacks the final newline that `err` still carries.
ToolRun Tool(const std::vector<std::string>& args) {
    ChildProcess child(TARNHOLT_TOOL_PATH, args);
    ToolRun run;
    bool first = true;
    // The 20 seconds bound each read, not the whole run.
    while (auto line = child.ReadLine(std::chrono::seconds(20))) {
        // A flag rather than a test for an empty `out`, so that an empty first line still counts:
        // "" followed by "x" gives "\nx".
        if (!first) run.out += "\n";
        run.out += *line;
        first = false;
    }
    run.code = child.Wait(std::chrono::seconds(20)).value_or(-1);
    run.err = child.Stderr();
    return run;
}

// The client "dawn" on `server`: its list at /3/client/dawn and each file
// under /files/.
void ServeClient(TransferServer& server,
                 const std::vector<std::pair<std::string, std::string>>& files,
                 const std::string& version = "") {
    model::ClientCdnResponse doc;
    doc.version = version;
    for (const auto& [path, content] : files)
        doc.files.push_back(ServeListed(server, path, content));
    // The list goes up last, once ServeListed has returned an entry for every file.
    server.Serve("/3/client/dawn", ServedFile::Bytes(*json::Marshal(doc)));
}

TEST(ToolTest, Glob) {
    struct Case {
        std::vector<std::string> args;
        int code;
        std::string out;
    };
    const Case cases[] = {
        {{"glob", "match", "dawn/**/*.jar", "dawn/a.jar"}, 0, "match"},
        {{"glob", "match", "dawn/**/*.jar", "dawn/mods/x/a.jar"}, 0, "match"},
        {{"glob", "match", "dawn/*.jar", "dawn/mods/a.jar"}, 1, "no match"},
        {{"glob", "match", "dawn/[a-", "dawn/a"}, 2, "invalid pattern"},
        {{"glob", "split", "dawn/mods/*.jar"}, 0, "dawn/mods\n*.jar"},
        {{"glob", "split", "*.jar"}, 0, ".\n*.jar"},
    };
    for (const Case& c : cases) {
        ToolRun run = Tool(c.args);
        EXPECT_EQ(run.code, c.code) << c.args[1] << " " << c.args[2];
        EXPECT_EQ(run.out, c.out) << c.args[1] << " " << c.args[2];
    }
}

// Asked-for help exits with 0 and leaves standard error empty, so a script can tell it from a
// mistake. An unknown command exits with 2 and puts the same usage text on standard error, after a
// line naming the command.
TEST(ToolTest, HelpIsAnAnswerAndAnUnknownCommandAnError) {
    for (const char* ask : {"-h", "--help", "help"}) {
        ToolRun run = Tool({ask});
        EXPECT_EQ(run.code, 0) << ask;
        EXPECT_TRUE(run.out.starts_with("usage:\n  tarnholt-tool glob match PATTERN PATH"))
            << ask << ": " << run.out;
        EXPECT_EQ(run.err, "") << ask;
    }
    ToolRun unknown = Tool({"publish-all"});
    EXPECT_EQ(unknown.code, 2);
    EXPECT_TRUE(unknown.err.starts_with("unknown command publish-all\nusage:")) << unknown.err;
}

TEST(ToolTest, TemplateWithData) {
    TempDir dir;
    WriteFile(
        dir / "data.json",
        R"({"Name": "Alex", "Port": 25565, "Ratio": 1.5, "Mods": ["a", "b"], "Switches": {"hd": true}})");
    // The template ends in a newline, which Tool drops from `out`. The range writes a space after
    // each pair, giving "0=a 1=b " before the switch value, 1.5 becomes "1.50" through printf, and
    // pathlist skips its empty element, so "x", "" and "y" give "x:y" rather than "x::y".
    ToolRun run = Tool(
        {"template", "-data", (dir / "data.json").string(),
         R"({{.Name}}:{{.Port}} {{printf "%.2f" .Ratio}} {{range $i, $m := .Mods}}{{$i}}={{$m}} {{end}}{{switch "hd"}} {{pathlist "x" "" "y"}})"
         "\n"});
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.out, "Alex:25565 1.50 0=a 1=b true x:y");

    run = Tool({"template", "{{.Name.Oops"});
    EXPECT_EQ(run.code, 1);
    EXPECT_NE(run.err.find("template: template:1:"), std::string::npos) << run.err;
}

TEST(ToolTest, ManifestAsTheLauncherReadsIt) {
    TempDir dir;
    WriteFile(dir / "data.json", R"({"Client": "dawn", "Username": "Alex", "FullScreen": true})");
    // Template actions sit inside JSON strings, so the quotes around --fullscreen are escaped for
    // JSON and reach the template as plain quotes. With FullScreen true, ifecho yields its text as
    // the third argument.
    WriteFile(dir / "manifest.json", R"({
        // comments and trailing commas are allowed
        "main_class": "net.example.Main",
        "client_args": ["--user", "{{.Username}}", "{{ifecho .FullScreen \"--fullscreen\"}}",],
        "classpath": ["{{.Client}}/**/*.jar"],
        "unzip": [{"source": "{{.Client}}/n.zip", "target": "{{.Client}}/natives"}],
    })");
    ToolRun run =
        Tool({"manifest", "-data", (dir / "data.json").string(), (dir / "manifest.json").string()});
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_NE(run.out.find("\"main_class\": \"net.example.Main\""), std::string::npos) << run.out;
    // The output is tab-indented JSON without the comments and trailing commas of the input, so
    // these checks pin the layout as well as the values.
    EXPECT_NE(run.out.find(
                  "\"client_args\": [\n\t\t\"--user\",\n\t\t\"Alex\",\n\t\t\"--fullscreen\"\n\t]"),
              std::string::npos)
        << run.out;
    // Only the template part is filled in: the pattern stays a pattern and is not resolved to
    // files.
    EXPECT_NE(run.out.find("\"classpath\": [\n\t\t\"dawn/**/*.jar\"\n\t]"), std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("\"target\": \"dawn/natives\""), std::string::npos) << run.out;

    // The brace group is never closed. Here a bad pattern is a failure of the manifest and exits
    // with 1, unlike `glob match`, where it is a bad argument and exits with 2. The message names
    // the file without its folder.
    WriteFile(dir / "manifest.json", R"({"main_class": "M", "classpath": ["{a,b"]})");
    run = Tool({"manifest", (dir / "manifest.json").string()});
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.err, "parse manifest.json: invalid glob pattern \"{a,b\"\n");
}

TEST(ToolTest, PrepareRunsThePreparationAgainstADeliveryService) {
    TransferServer server;
    ServeClient(server,
                {{"dawn/manifest.json", R"({"main_class": "M"})"},
                 {"dawn/mods/a.jar", std::string(70000, 'a')}},
                "1.20");
    TempDir home;

    // This base address ends in a slash and the later ones do not; both forms have to reach the
    // same list.
    ToolRun run = Tool(
        {"prepare", "-dir", home.Str(), "-cdn", server.Url("/"), "-switch", "hd=true", "dawn"});
    ASSERT_EQ(run.code, 0) << run.err;
    // The recipe is a listed file like the others and is counted too: 19 bytes for {"main_class":
    // "M"} plus 70000 for the jar make 70019.
    EXPECT_EQ(run.out, "prepared dawn: 2 files transferred, 70019 bytes");
    EXPECT_EQ(ReadFile(home / "dawn/mods/a.jar"), std::string(70000, 'a'));
    EXPECT_TRUE(std::filesystem::exists(home / "dawn/launcher_snapshot.json"));

    // The same home again: both files already match the list, so nothing is transferred.
    run = Tool({"prepare", "-dir", home.Str(), "-cdn", server.Url(""), "dawn"});
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.out, "prepared dawn: 0 files transferred, 0 bytes");

    // No list is served for "dusk". A failure while preparing exits with 1; the bad flag value
    // below is a usage error and exits with 2.
    run = Tool({"prepare", "-dir", home.Str(), "-cdn", server.Url(""), "dusk"});
    EXPECT_EQ(run.code, 1);
    EXPECT_NE(run.err.find("client dusk download error: "), std::string::npos) << run.err;

    run = Tool(
        {"prepare", "-dir", home.Str(), "-switch", "hd=maybe", "-cdn", server.Url(""), "dawn"});
    EXPECT_EQ(run.code, 2);
    EXPECT_NE(run.err.find("invalid value \"hd=maybe\" for flag -switch"), std::string::npos)
        << run.err;
}

// The home may be spelled any way a person types it; the clean-up relates the
// files it finds to the listed ones, and must see them as the same files.
TEST(ToolTest, AHomeSpelledAnotherWayKeepsTheListedFiles) {
    TransferServer server;
    ServeClient(server, {{"dawn/manifest.json",
                          R"({"main_class": "M", "files_verify": ["{{.Client}}/mods/*"]})"},
                         {"dawn/mods/a.jar", std::string(7000, 'a')}});

    TempDir root;
    namespace fs = std::filesystem;
    // `a` has to exist, because on Linux "a/../climb" is resolved by really entering `a` first.
    fs::create_directories(root / "a");
    // Taken from this process's current folder, so it names the same place only for a child
    // started in that folder.
    const std::string relative = fs::relative(root.Path(), fs::current_path()).string();
    // Each spelling leads to a home of its own, so every case begins with nothing transferred. The
    // strings are only paths: the link and its folder are made afterwards, but before the loop
    // uses them.
    struct Case {
        const char* what;
        std::string home;
    } cases[] = {
        {"relative", relative + "/rel"},
        {"dot first", "./" + relative + "/dot"},
        {"climbing back", (root / "a/../climb").string()},
        {"trailing separator", (root / "trail/").string()},
        {"a link to the folder", (root / "link").string()},
    };
    fs::create_directories(root / "linked");
    fs::create_directory_symlink(root / "linked", root / "link");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ToolRun run = Tool({"prepare", "-dir", c.home, "-cdn", server.Url(""), "dawn"});
        ASSERT_EQ(run.code, 0) << run.err;
        // 7000 bytes for the jar and 59 for the recipe, counted as it is served, with {{.Client}}
        // not yet filled in.
        EXPECT_EQ(run.out, "prepared dawn: 2 files transferred, 7059 bytes");
        // The second run meets the files of the first. Had the clean-up taken a listed file for a
        // stray one, it would show here as a "was removed" message, a new transfer or a missing
        // jar.
        run = Tool({"prepare", "-dir", c.home, "-cdn", server.Url(""), "dawn"});
        ASSERT_EQ(run.code, 0) << run.err;
        EXPECT_EQ(run.out, "prepared dawn: 0 files transferred, 0 bytes");
        EXPECT_EQ(run.err.find("was removed"), std::string::npos) << run.err;
        EXPECT_TRUE(fs::exists(fs::path(c.home) / "dawn/mods/a.jar"));
    }
}

TEST(ToolTest, APreparationKilledMidTransferResumesWithARangeRequest) {
    constexpr int64_t kSize = 8 * 1024 * 1024;
    TransferServer server;
    // ServedFile::Pattern(kSize) below has to serve these same bytes, since the listed sum is
    // computed from this copy.
    const std::string content = PatternBytes(kSize);
    // The list is put together by hand because the big file needs its own slow, range-capable
    // ServedFile, which ServeClient has no way to pass on.
    model::ClientCdnResponse doc;
    doc.version = "1.20";
    model::CdnFile big;
    big.path = "dawn/big.bin";
    big.size = kSize;
    big.md5 = platform::Md5Hex(content);
    big.url = server.Url("/files/dawn/big.bin");
    doc.files.push_back(big);
    const std::string manifest = R"({"main_class": "M"})";
    model::CdnFile recipe;
    recipe.path = "dawn/manifest.json";
    recipe.size = static_cast<int64_t>(manifest.size());
    recipe.md5 = platform::Md5Hex(manifest);
    recipe.url = server.Url("/files/dawn/manifest.json");
    server.Serve("/files/dawn/manifest.json", ServedFile::Bytes(manifest));
    doc.files.push_back(recipe);
    server.Serve("/3/client/dawn", ServedFile::Bytes(*json::Marshal(doc)));
    // About five seconds for the whole file: the kill lands mid-way.
    ServedFile slow = ServedFile::Pattern(kSize);
    slow.accept_ranges = true;
    slow.piece_pause = std::chrono::milliseconds(40);
    server.Serve("/files/dawn/big.bin", slow);
    TempDir home;
    // The transfer writes straight to the final path; the record beside it is what marks the file
    // as unfinished.
    const auto partial = home / "dawn/big.bin";
    const auto record = home / "dawn/big.bin.download";

    {
        ChildProcess child(TARNHOLT_TOOL_PATH,
                           {"prepare", "-dir", home.Str(), "-cdn", server.Url(""), "dawn"});
        // Polls for the record instead of sleeping a fixed time, so the kill comes soon after
        // there is something to resume from.
        for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
             !std::filesystem::exists(record) && std::chrono::steady_clock::now() < until;)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ASSERT_TRUE(std::filesystem::exists(record))
            << "no resume record while the transfer ran: " << child.Stderr();
        // SIGKILL cannot be caught, so the tool has no chance to save anything on its way out:
        // what is on disk was written during the transfer. The wait that follows makes sure the
        // files no longer change when they are read.
        child.Signal(SIGKILL);
        child.Wait(std::chrono::seconds(20));
    }
    ResumeRecord saved;
    ASSERT_TRUE(json::Unmarshal(ReadFile(record), saved));
    // With 0 saved, the second run could start from the beginning and the test would prove nothing
    // about resuming.
    ASSERT_GT(saved.saved, 0);
    // The file may be ahead of the record but never behind it; otherwise the resumed transfer
    // would leave a gap.
    ASSERT_GE(static_cast<int64_t>(std::filesystem::file_size(partial)), saved.saved);

    // Served again without the pause, so the remainder arrives quickly.
    slow.piece_pause = std::chrono::milliseconds(0);
    server.Serve("/files/dawn/big.bin", slow);
    ToolRun run = Tool({"prepare", "-dir", home.Str(), "-cdn", server.Url(""), "dawn"});
    ASSERT_EQ(run.code, 0) << run.err;
    auto requests = server.Requests("/files/dawn/big.bin");
    // One request from the killed run and one from the resumed run; the server's record of
    // requests outlives the second Serve.
    ASSERT_EQ(requests.size(), 2u);
    // The range starts at the recorded count, not at the file's length, and is open-ended: a
    // record of 1048576 asks for "bytes=1048576-". Bytes past the record are fetched again.
    EXPECT_EQ(requests[1].range, "bytes=" + std::to_string(saved.saved) + "-");
    EXPECT_EQ(ReadFile(partial), content);
    EXPECT_FALSE(std::filesystem::exists(record));
}

}  // namespace
}  // namespace tarnholt::testing
