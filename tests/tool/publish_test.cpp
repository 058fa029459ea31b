// tarnholt-tool publish as an operator runs it: a client folder becomes a
// static tree that a plain server hands to the real preparation run, a
// second publish writes nothing that did not change, and a recipe the
// launcher could not read stops the publish before anything is written.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "json/json.h"
#include "model/cdn.h"
#include "platform/md5.h"
#include "publish/publish.h"
#include "support/zlib_compress.h"
#include "tool/published_tree.h"

namespace tarnholt::testing {
namespace {

namespace fs = std::filesystem;

// Runs the publish step on a small client folder and checks the tree it leaves, the client
// installed from that tree, and the errors for bad input. Most tests start the tool as a process
// and read its exit code and output; the progress test calls the library directly, because it
// needs the callback. Tests that only look at files use this base address, whose .invalid domain
// never resolves, while tests that download publish with the address of a local server. Comparing
// marks of the tree before and after a run shows what that run wrote.
constexpr const char* kBase = "http://cdn.invalid/tarnholt";

// Returns a value, so it cannot use the ASSERT macros: a document that does not parse is recorded
// as a failure and the caller carries on with whatever was read.
model::ClientCdnResponse ReadList(const fs::path& file) {
    model::ClientCdnResponse doc;
    EXPECT_TRUE(json::Unmarshal(ReadFile(file), doc)) << file;
    return doc;
}

// The result refers into the list passed in, so that list must outlive it. A missing path throws,
// which fails the test with the path's name instead of handing back an empty entry.
const model::CdnFile& EntryOf(const std::vector<model::CdnFile>& list, const std::string& path) {
    for (const model::CdnFile& f : list)
        if (f.path == path) return f;
    throw std::runtime_error("no " + path + " in the list");
}

// The file an address names in the tree.
fs::path FileOf(const fs::path& tree, const std::string& base, const std::string& url) {
    if (!url.starts_with(base + "/files/")) throw std::runtime_error(url + " is not under " + base);
    return tree / url.substr(base.size() + 1);
}

TEST(PublishTest, TreeOfDocumentsAndContentAddressedFiles) {
    TempDir dir;
    WriteSmallClient(dir / "src");
    // The base is given with a trailing slash here, and the addresses checked below must still
    // have a single one before "files".
    ToolRun run = RunTool({"publish", "-src", (dir / "src").string(), "-out",
                           (dir / "out").string(), "-base", std::string(kBase) + "/"});
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_NE(run.out.find("published dawn\n"), std::string::npos) << run.out;
    const fs::path out = dir / "out";

    const model::ClientCdnResponse all = ReadList(out / "3/client/dawn");
    EXPECT_EQ(all.jre, "jre-17");
    EXPECT_EQ(all.version, "1.20");
    EXPECT_EQ(all.client, "dawn");
    ASSERT_EQ(all.arch_files.size(), 2u);
    for (const std::string platform : {"windows-amd64", "linux-amd64"}) {
        SCOPED_TRACE(platform);
        const model::ClientCdnResponse one = ReadList(out / "3/client-arch" / platform / "dawn");
        // A platform's own document repeats the shared files in full and differs from the list of
        // all only in carrying one platform's entries.
        EXPECT_EQ(one.files, all.files);
        ASSERT_EQ(one.arch_files.size(), 1u);
        EXPECT_EQ(one.arch_files.at(platform), all.arch_files.at(platform));
        // Runtime packed with its members; natives, an "unzip" source, without.
        const model::CdnFile& runtime = EntryOf(one.arch_files.at(platform), "runtime/jre-17.zip");
        ASSERT_FALSE(runtime.contents.empty());
        const model::CdnFile& natives =
            EntryOf(one.arch_files.at(platform), platform == "linux-amd64"
                                                     ? "dawn/natives/natives-linux.zip"
                                                     : "dawn/natives/natives-windows.zip");
        EXPECT_TRUE(natives.contents.empty());
    }
    // Paths inside an archive entry are relative to the archive, hence "bin/java" and not the full
    // path. Each member has an address of its own, so it can be fetched without the archive.
    const model::CdnFile& java = EntryOf(
        EntryOf(all.arch_files.at("linux-amd64"), "runtime/jre-17.zip").contents, "bin/java");
    EXPECT_EQ(ReadFile(FileOf(out, kBase, java.url)), "#!/bin/sh\necho java\n");

    // Every address is its MD5 and holds the listed bytes.
    model::CdnFileList files(all.files);
    for (const auto& [platform, list] : all.arch_files) files.Append(model::CdnFileList(list));
    size_t checked = 0;
    for (const model::CdnFile& f : files.Flatten()) {
        SCOPED_TRACE(f.path);
        // The first two digits of the MD5 name the folder: a file with the sum "ab12..." is at
        // "/files/ab/ab12...".
        EXPECT_EQ(f.url, std::string(kBase) + "/files/" + f.md5.substr(0, 2) + "/" + f.md5);
        const std::string bytes = ReadFile(FileOf(out, kBase, f.url));
        EXPECT_EQ(static_cast<int64_t>(bytes.size()), f.size);
        EXPECT_EQ(platform::Md5Hex(bytes), f.md5);
        ++checked;
    }
    // Guards the loop above, which would pass without checking anything if the lists came out
    // empty.
    EXPECT_GE(checked, 10u);

    // The variant rule: the long settings file has one that inflates to it;
    // the incompressible library, the small recipe and the big file have none.
    const model::CdnFile& options = EntryOf(all.files, "dawn/config/options.txt");
    ASSERT_TRUE(options.versions.contains("deflate"));
    const model::CdnFile& packed = options.versions.at("deflate");
    // Pins the exact bytes, so a change of compression level or of the zlib framing fails here
    // even if the variant still inflates correctly.
    EXPECT_EQ(ReadFile(FileOf(out, kBase, packed.url)), ZlibCompress(SettingsText(), 6));
    // The variant must be under nine tenths of the plain size, in whole numbers: for 1000 bytes,
    // 899 passes (8990 < 9000) and 900 does not.
    EXPECT_LT(packed.size * 10, options.size * 9);
    for (const std::string plain :
         {"dawn/libs/core.jar", "dawn/manifest.json", "dawn/big.bin", "1.20/assets.zip"}) {
        EXPECT_TRUE(EntryOf(all.files, plain).versions.empty()) << plain;
        EXPECT_TRUE(EntryOf(all.files, plain).contents.empty()) << plain;
    }

    std::vector<model::CdnFile> launcher;
    ASSERT_TRUE(json::Unmarshal(ReadFile(out / "3/launcher"), launcher));
    // The launcher document is a bare array with the builds of both platforms, Linux first; the
    // checks by index rely on that order.
    ASSERT_EQ(launcher.size(), 2u);
    EXPECT_EQ(launcher[0].path, "launcher/linux-amd64/launcher");
    EXPECT_EQ(launcher[1].path, "launcher/windows-amd64/launcher.exe");
    EXPECT_EQ(launcher[1].md5, platform::Md5Hex("MZ" + SettingsText()));
    EXPECT_TRUE(launcher[1].versions.contains("deflate"));
    EXPECT_NE(ReadFile(out / "nginx.conf.example").find("root \"" + out.string() + "\";"),
              std::string::npos);
}

TEST(PublishTest, ThePreparationRunInstallsThePublishedClient) {
    TempDir dir;
    WriteSmallClient(dir / "src");
    // The server has to exist before the publish, because its address is the base written into the
    // lists. The tree is still missing at this point, which does no harm: files are looked up at
    // each request.
    PublishedTreeServer server(dir / "out");
    ToolRun run = RunTool({"publish", "-src", (dir / "src").string(), "-out",
                           (dir / "out").string(), "-base", server.Url()});
    ASSERT_EQ(run.code, 0) << run.err;

    const fs::path home = dir / "home";
    run = RunTool({"prepare", "-dir", home.string(), "-cdn", server.Url(), "dawn"});
    ASSERT_EQ(run.code, 0) << run.err << ReadFile(home / "tarnholt-tool.log");
    EXPECT_EQ(ReadFile(home / "dawn/config/options.txt"), SettingsText());
    EXPECT_EQ(ReadFile(home / "dawn/libs/core.jar"), PatternBytes(3000));
    EXPECT_EQ(ReadFile(home / "dawn/big.bin"), PatternBytes(kBigFileSize));
    // The source folder Pack.zip travels as an archive and arrives unpacked, under its name
    // without the extension.
    EXPECT_EQ(ReadFile(home / "dawn/resourcepacks/Pack/pack.mcmeta"),
              R"({"pack":{"pack_format":15}})");
    EXPECT_EQ(ReadFile(home / "dawn/natives/libdemo.so"), "not a library\n");
    EXPECT_EQ(ReadFile(home / "1.20/assets/indexes/1.20.json"), R"({"objects":{}})");
    // Nothing in the source has this name; the preparation run makes it itself when it installs
    // the assets.
    EXPECT_TRUE(fs::exists(home / "1.20/assets/assets.md5"));
    EXPECT_FALSE(fs::exists(home / "runtime/jre-17/bin/javaw.exe"));  // the other platform's
    const fs::path java = home / "runtime/jre-17/bin/java";
    ASSERT_EQ(ReadFile(java), "#!/bin/sh\necho java\n");
    // Content alone would not start the game: the owner's run bit has to be there after the
    // install as well.
    EXPECT_NE(fs::status(java).permissions() & fs::perms::owner_exec, fs::perms::none);

    // A second run over an intact home folder must find everything in place and download nothing.
    run = RunTool({"prepare", "-dir", home.string(), "-cdn", server.Url(), "dawn"});
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.out, "prepared dawn: 0 files transferred, 0 bytes\n");
}

// A runtime laid out as plain files, not a packed folder: its program keeps
// its run bits on the way to the player, and gets them back when it lost them.
TEST(PublishTest, ARuntimePublishedAsPlainFilesStartsTheGame) {
    TempDir dir;
    WriteSmallClient(dir / "src");
    // In the source, jre-17.zip is a folder that stands for an archive. It is removed so that the
    // Linux runtime comes only from the plain files written next; the Windows one stays packed.
    fs::remove_all(dir / "src/@linux-amd64/runtime/jre-17.zip");
    WriteExecutable(dir / "src/@linux-amd64/runtime/jre-17/bin/java",
                    "#!/bin/sh\necho \"game started $*\"\n");
    WriteIn(dir / "src/@linux-amd64/runtime/jre-17/release", "JAVA_VERSION=\"17\"\n");
    PublishedTreeServer server(dir / "out");
    ToolRun run = RunTool({"publish", "-src", (dir / "src").string(), "-out",
                           (dir / "out").string(), "-base", server.Url()});
    ASSERT_EQ(run.code, 0) << run.err;
    run = RunTool({"check-cdn", "-cdn", server.Url(), "dawn"});
    EXPECT_EQ(run.code, 0) << run.out << run.err;

    const fs::path home = dir / "home";
    const fs::path java = home / "runtime/jre-17/bin/java";
    // Returns the first line the program prints. If none arrives within ten seconds, the text
    // carries its standard error instead, so the failed comparison shows the cause.
    auto start_game = [&] {
        ChildProcess game(java.string(), {"--demo"});
        auto line = game.ReadLine(std::chrono::seconds(10));
        game.Wait(std::chrono::seconds(10));
        return line.value_or("did not start: " + game.Stderr());
    };
    run = RunTool({"prepare", "-dir", home.string(), "-cdn", server.Url(), "dawn"});
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(start_game(), "game started --demo");

    // Replaces the whole mode with read and write for the owner, so no run bit is left while the
    // content stays correct.
    fs::permissions(java, fs::perms::owner_read | fs::perms::owner_write,
                    fs::perm_options::replace);
    run = RunTool({"prepare", "-dir", home.string(), "-cdn", server.Url(), "dawn"});
    ASSERT_EQ(run.code, 0) << run.err;
    // The bits must come back without a download, since the bytes on disk never changed.
    EXPECT_EQ(run.out, "prepared dawn: 0 files transferred, 0 bytes\n");
    EXPECT_EQ(start_game(), "game started --demo");
    // Repairing the mode must not go further than needed: other users get no right to run the
    // program.
    EXPECT_EQ(fs::status(java).permissions() & fs::perms::others_exec, fs::perms::none);
}

// The tool's progress line is fed after every source item, in order, up to
// all of them.
TEST(PublishTest, ProgressIsHeardAfterEverySourceItem) {
    TempDir dir;
    WriteSmallClient(dir / "src");
    std::vector<publish::PublishProgress> heard;
    // The callback stores into heard by reference, so heard is declared first and outlives the
    // options.
    publish::PublishOptions options{
        dir / "src", dir / "out", kBase,
        [&](const publish::PublishProgress& stand) { heard.push_back(stand); }};
    auto report = publish::Publish(options);
    ASSERT_TRUE(report) << report.error().Message();
    // Reads the source a second time, independently of the publish, to learn how many reports to
    // expect.
    auto tree = publish::ReadSourceTree(dir / "src");
    ASSERT_TRUE(tree);
    ASSERT_EQ(heard.size(), tree->items.size());
    // Reports count finished items, so the first says 1 and the last equals the total, which stays
    // the same throughout. Bytes written may stand still between two items but never fall.
    for (size_t i = 0; i < heard.size(); ++i) {
        EXPECT_EQ(heard[i].done, i + 1);
        EXPECT_EQ(heard[i].total, heard.size());
        if (i > 0) {
            EXPECT_GE(heard[i].bytes_written, heard[i - 1].bytes_written);
        }
    }
    // The launcher builds are stored after the client files.
    EXPECT_GT(heard.back().bytes_written, 0);
    EXPECT_LE(heard.back().bytes_written, report->bytes_written);
}

TEST(PublishTest, ARepublishWritesOnlyWhatChanged) {
    TempDir dir;
    WriteSmallClient(dir / "src");
    const std::vector<std::string> args{
        "publish", "-src", (dir / "src").string(), "-out", (dir / "out").string(), "-base", kBase};
    ASSERT_EQ(RunTool(args).code, 0);
    // A mark holds size, modification time in nanoseconds and inode, so rewriting a file with
    // identical bytes would show up too.
    const auto before = MarkTree(dir / "out");

    ToolRun again = RunTool(args);
    ASSERT_EQ(again.code, 0) << again.err;
    EXPECT_NE(again.out.find("files: 0 written (0.0 MiB)"), std::string::npos) << again.out;
    EXPECT_NE(again.out.find("documents: 0 written"), std::string::npos) << again.out;
    // This covers the publish cache as well: a run without changes leaves even that file alone.
    EXPECT_EQ(MarkTree(dir / "out"), before);

    // One changed file: its bytes and its variant, and the three lists naming it.
    WriteFile(dir / "src/dawn/config/options.txt", SettingsText() + "gamma:1.0\n");
    ToolRun changed = RunTool(args);
    ASSERT_EQ(changed.code, 0) << changed.err;
    EXPECT_NE(changed.out.find("files: 2 written"), std::string::npos) << changed.out;
    EXPECT_NE(changed.out.find("documents: 3 written"), std::string::npos) << changed.out;
    const auto after = MarkTree(dir / "out");
    // Collects files that are new or whose mark differs; files that disappeared are looked for
    // separately at the end.
    std::set<std::string> touched;
    for (const auto& [path, mark] : after)
        if (!before.contains(path) || before.at(path) != mark) touched.insert(path);
    // The cache is the tool's own record and changes along with the sources, so it is left out of
    // the count.
    touched.erase(".publish-cache.json");
    // Two content files, the new text and its deflate variant, plus three documents. The launcher
    // document does not name the settings file and stays untouched.
    EXPECT_EQ(touched.size(), 5u);
    for (const std::string doc :
         {"3/client/dawn", "3/client-arch/linux-amd64/dawn", "3/client-arch/windows-amd64/dawn"})
        EXPECT_TRUE(touched.contains(doc)) << doc;
    // The old content keeps its address, so a list fetched before this publish still leads to
    // existing files.
    for (const auto& [path, mark] : before)
        EXPECT_TRUE(after.contains(path)) << path << " was removed";
}

TEST(PublishTest, ARecipeTheLauncherCannotReadFailsThePublishAndWritesNothing) {
    struct Case {
        std::string name;
        std::string manifest;
        std::string reason;
    };
    // The sample recipe already has a comment and trailing commas and publishes, so the first case
    // fails for its missing end, not its last comma. The Windows-only case expands to "[a-" for
    // Windows and to an empty string for Linux, which shows that the recipe is tried for both
    // platforms and not just for the one running the tool.
    const Case cases[] = {
        {"not JSON", R"({"main_class": "M",)", "parse manifest.json: "},
        {"no main class", R"({"classpath": ["{{.Client}}/*.jar"]})", "no main class specified"},
        {"broken pattern", R"({"main_class": "M", "classpath": ["{a,b"]})",
         "invalid glob pattern \"{a,b\""},
        {"template error", R"({"main_class": "M", "jvm_args": ["{{.Home"]})",
         "parse manifest.json: "},
        {"broken pattern on Windows only",
         R"({"main_class": "M", "files_verify": ["{{if eq .OS \"windows\"}}[a-{{end}}"]})",
         "for windows-amd64: invalid glob pattern \"[a-\""},
        {"unzip target outside the home folder",
         R"({"main_class": "M", "unzip": [{"source": "x.zip", "target": "../elsewhere"}]})",
         "unzip target \"../elsewhere\" is not a folder inside the home folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        WriteSmallClient(dir / "src");
        // A tree an earlier publish made stays exactly as it was.
        const std::vector<std::string> args{
            "publish", "-src", (dir / "src").string(), "-out", (dir / "out").string(),
            "-base",   kBase};
        ASSERT_EQ(RunTool(args).code, 0);
        const auto before = MarkTree(dir / "out");
        WriteFile(dir / "src/dawn/manifest.json", c.manifest);
        // A changed library gives the publish something new to store. Without it, a run that
        // copied files before checking the recipe could go unnoticed.
        WriteFile(dir / "src/dawn/libs/core.jar", "a library that changed");

        // Both an existing tree and a folder not yet made are tried; the second must not even be
        // created.
        for (const fs::path& out : {dir / "out", dir / "fresh"}) {
            ToolRun run = RunTool(
                {"publish", "-src", (dir / "src").string(), "-out", out.string(), "-base", kBase});
            EXPECT_EQ(run.code, 1);
            EXPECT_EQ(run.out, "");
            EXPECT_TRUE(
                run.err.starts_with("publish: " + (dir / "src/dawn/manifest.json").string() +
                                    " would fail every launch: "))
                << run.err;
            EXPECT_NE(run.err.find(c.reason), std::string::npos) << run.err;
        }
        EXPECT_EQ(MarkTree(dir / "out"), before);
        EXPECT_FALSE(fs::exists(dir / "fresh"));
    }
}

TEST(PublishTest, ASourceFolderOutOfShapeIsNamed) {
    // Each case starts from a good source folder and breaks one thing with spoil, so the expected
    // message can have only that cause.
    struct Case {
        std::string name;
        std::function<void(const fs::path&)> spoil;
        std::string message;  // after the source folder's path
    };
    const Case cases[] = {
        {"no description", [](const fs::path& src) { fs::remove(src / "publish.json"); },
         "/publish.json is missing: it names the clients to publish"},
        {"a stray file", [](const fs::path& src) { WriteIn(src / "notes/todo.txt", "x"); },
         "/notes/todo.txt belongs to no client"},
        {"an unknown platform",
         [](const fs::path& src) { WriteIn(src / "@darwin-arm64/runtime/jre-17/x", "x"); },
         "/@darwin-arm64: a platform folder is named @windows-amd64 or @linux-amd64"},
        {"a misnamed launcher",
         [](const fs::path& src) {
             fs::rename(src / "launcher/windows-amd64/launcher.exe",
                        src / "launcher/windows-amd64/tarnholt.exe");
         },
         "/launcher/windows-amd64/tarnholt.exe: only launcher.exe belongs there"},
        {"a file for every platform and for one",
         [](const fs::path& src) { WriteIn(src / "@linux-amd64/dawn/libs/core.jar", "linux"); },
         "both give dawn/libs/core.jar"},
        {"no recipe", [](const fs::path& src) { fs::remove(src / "dawn/manifest.json"); },
         "/dawn/manifest.json is missing: the launcher reads a client's manifest.json before "
         "anything else"},
    };
    // The message is searched for anywhere in the standard error, because the source folder's path
    // before it differs from run to run.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        WriteSmallClient(dir / "src");
        c.spoil(dir / "src");
        ToolRun run = RunTool({"publish", "-src", (dir / "src").string(), "-out",
                               (dir / "out").string(), "-base", kBase});
        EXPECT_EQ(run.code, 1);
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        // Shape errors must be found before the output folder is made.
        EXPECT_FALSE(fs::exists(dir / "out"));
    }
}

}  // namespace
}  // namespace tarnholt::testing
