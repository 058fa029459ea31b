// tarnholt-tool check-cdn against a published tree on a loopback server,
// healthy and then broken the ways a real delivery service breaks.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "json/json.h"
#include "model/cdn.h"
#include "tool/published_tree.h"

namespace tarnholt::testing {
namespace {

namespace fs = std::filesystem;

// Publishes a small client into a temporary directory and serves that tree, so a test can damage
// files or server behaviour and then run the check. The order of the members matters: server is
// built from dir, and is destroyed before it.
struct Published {
    TempDir dir;
    PublishedTreeServer server{dir / "out"};
    model::ClientCdnResponse list;

    // The server must exist before publishing, since its address becomes the base of the listed
    // URLs. Failures throw because gtest's ASSERT macros cannot be used in a constructor.
    Published() {
        WriteSmallClient(dir / "src");
        ToolRun run = RunTool({"publish", "-src", (dir / "src").string(), "-out",
                               (dir / "out").string(), "-base", server.Url()});
        if (run.code != 0) throw std::runtime_error("publish failed: " + run.err);
        if (!json::Unmarshal(ReadFile(dir / "out/3/client/dawn"), list))
            throw std::runtime_error("no list");
    }
    // The file in the tree behind a listed path.
    fs::path FileOf(const std::string& path) const {
        // Listed URLs begin with the server's address, so cutting that off leaves the path inside
        // the tree. The + 1 also drops the slash; with it kept, the rest would be an absolute path
        // and would replace dir / "out" instead of extending it.
        for (const model::CdnFile& f : list.files)
            if (f.path == path) return dir / "out" / f.url.substr(server.Url().size() + 1);
        throw std::runtime_error("no " + path);
    }
    ToolRun Check() const { return RunTool({"check-cdn", "-cdn", server.Url(), "dawn"}); }
};

TEST(CheckCdnTest, AHealthyServiceHasNoProblems) {
    Published p;
    ToolRun run = p.Check();
    EXPECT_EQ(run.code, 0) << run.out << run.err;
    EXPECT_TRUE(run.out.starts_with("check-cdn: no problems: 1 clients, ")) << run.out;

    // An unknown client is a document that does not answer, per platform.
    run = RunTool({"check-cdn", "-cdn", p.server.Url(), "dusk"});
    EXPECT_EQ(run.code, 1);
    // One unknown client gives two problem lines, one for each platform, and the platform is also
    // the arch value in the requested address.
    for (const std::string platform : {"windows-amd64", "linux-amd64"})
        EXPECT_NE(run.out.find("dusk " + platform + ": GET " + p.server.Url() +
                               "/3/client/dusk?arch=" + platform + " answered 404, not 200"),
                  std::string::npos)
            << run.out;
}

TEST(CheckCdnTest, EachBrokenAddressIsOneLine) {
    struct Case {
        std::string name;
        // Runs after publishing and before the check. It returns void, which lets a case use
        // ASSERT macros, though a failed one leaves only the lambda and the test carries on.
        std::function<void(Published&)> break_it;
        std::vector<std::string> lines;  // parts of the problem lines expected
        // The total the summary must report. It can differ from the number of parts in lines: a
        // broken address has two parts but is one problem.
        int problems;
    };
    const Case cases[] = {
        {"a broken address",
         [](Published& p) { fs::remove(p.FileOf("dawn/libs/core.jar")); },
         {"dawn/libs/core.jar: http://127.0.0.1:", ": answered 404, not 200\n"},
         1},
        {"a wrong size",
         [](Published& p) {
             // Drops the first ten bytes of the served file and leaves the listing alone, so the
             // two sizes differ by exactly ten.
             WriteFile(p.FileOf("dawn/config/options.txt"), SettingsText().substr(10));
         },
         {"dawn/config/options.txt: http://127.0.0.1:",
          fmt::format(": {} bytes served, {} listed\n", SettingsText().size() - 10,
                      SettingsText().size())},
         1},
        {"no range support",
         [](Published& p) { p.server.ignore_ranges = true; },
         {"dawn/big.bin: http://127.0.0.1:",
          "no \"Accept-Ranges: bytes\" answer header: the launcher cannot resume this 6.0 MiB file",
          "answered 200, not 206: the launcher cannot resume this 6.0 MiB file"},
         2},
        {"a runtime's program listed as a plain file without its run bit",
         [](Published& p) {
             // This is the document for one platform, separate from the one Published loaded into
             // list, so FileOf does not see the change.
             const fs::path doc = p.dir / "out/3/client-arch/linux-amd64/dawn";
             model::ClientCdnResponse linux;
             ASSERT_TRUE(json::Unmarshal(ReadFile(doc), linux));
             for (model::CdnFile& f : linux.arch_files.at("linux-amd64")) {
                 if (f.path != "runtime/jre-17.zip") continue;
                 // Takes the program from either of the first two entries, so their order does not
                 // matter. It has to be a copy: f is overwritten below, and a reference would
                 // point into the contents being replaced.
                 model::CdnFile java =
                     f.contents.at(0).path == "bin/java" ? f.contents.at(0) : f.contents.at(1);
                 java.path = "runtime/jre-17/bin/java";
                 java.executable = false;
                 // The plain file takes the place of the whole archive entry, leaving the missing
                 // run bit as the one problem to report.
                 f = java;
             }
             WriteFile(doc, *json::Marshal(linux));
         },
         {"dawn linux-amd64: runtime/jre-17/bin/java is not marked executable: the launcher cannot "
          "start the game"},
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own tree and server, so damage from one cannot show up in the next.
        Published p;
        c.break_it(p);
        ToolRun run = p.Check();
        EXPECT_EQ(run.code, 1) << run.out;
        for (const std::string& part : c.lines)
            EXPECT_NE(run.out.find(part), std::string::npos) << part << "\n" << run.out;
        // The text around the number makes the match exact: the prefix stops 1 from matching 11,
        // and the comma stops "problem" from matching "problems".
        EXPECT_NE(run.out.find(fmt::format("check-cdn: {} problem{}, ", c.problems,
                                           c.problems == 1 ? "" : "s")),
                  std::string::npos)
            << run.out;
    }
}

}  // namespace
}  // namespace tarnholt::testing
