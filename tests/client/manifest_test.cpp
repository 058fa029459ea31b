/*
 * Checks how a client's JSON recipe becomes a launch manifest. The text is parsed first, then its
 * entries are expanded as templates over a ManifestTemplate, split into lines and checked. Most
 * tests pass the recipe and the data from Data() straight to ParseManifest or Execute; the last
 * one goes through Session::LoadManifest, which reads the recipe from disk and fills the data from
 * the session. CleanPath, which normalizes paths for either separator, is tested on its own.
 */
#include <gtest/gtest.h>

#include "app/client/manifest.h"
#include "app/client/session.h"
#include "app/client/template_funcs.h"
#include "support/temp_dir.h"

namespace tarnholt::client {
namespace {

using Strings = std::vector<std::string>;

// Shared starting values. One switch is on and one is off so that both branches can be tested;
// tests that need something else change their own copy.
ManifestTemplate Data() {
    ManifestTemplate d;
    d.home = "/home/p/.tarnholt";
    d.client = "dawn";
    d.version = "1.20.1";
    d.username = "Steve";
    d.uuid = "u-1";
    d.access_token = "tok";
    d.host = "play.example";
    d.port = 25565;
    d.width = 1000;
    d.height = 600;
    d.switches = {{"shaders", true}, {"minimap", false}};
    return d;
}

Result<Manifest> Parse(std::string_view text, ManifestTemplate d = Data()) {
    return ParseManifest(text, d);
}

TEST(ManifestTest, ExpandsSplitsAndDropsEmptyLines) {
    // Comments, trailing commas and unknown keys are accepted. Expanded text is split at newlines
    // and empty lines are dropped: the first ifecho yields four lines and so four arguments, while
    // the two entries that depend on .FullScreen yield nothing and vanish.
    auto m = Parse(R"({
        /* a recipe with comments */
        "main_class": "net.example.Main{{x}}", // braces are not expanded here
        "jvm_args": ["-Dname={{.Username}}", "{{if .FullScreen}}-Dfs{{end}}",],
        "client_args": [
            "--version", "{{.Version}}",
            "{{ifecho (ne .Host \"\") \"--server\" .Host \"--port\" .Port}}",
            "{{ifecho .FullScreen \"--fullscreen\"}}",
            "--size={{.Width}}x{{.Height}}",
        ],
        "classpath": ["{{.Client}}/libraries/**/*.jar", "{{.Client}}/{{.Version}}.jar"],
        "files_verify": ["{{.Client}}/mods/*"],
        "files_skip_verify": ["{{.Client}}/options.txt", "{{if switch \"minimap\"}}{{.Client}}/mm.cfg{{end}}"],
        "unzip": [{"source": "{{.Client}}/natives.zip", "target": "{{.Client}}/natives\n"}],
        "unknown_key": 1,
    })");
    ASSERT_TRUE(m) << m.error().Message();
    EXPECT_EQ(m->main_class, "net.example.Main{{x}}");
    EXPECT_EQ(m->jvm_args, Strings({"-Dname=Steve"}));
    EXPECT_EQ(m->client_args, Strings({"--version", "1.20.1", "--server", "play.example", "--port",
                                       "25565", "--size=1000x600"}));
    EXPECT_EQ(m->classpath, Strings({"dawn/libraries/**/*.jar", "dawn/1.20.1.jar"}));
    EXPECT_EQ(m->files_verify, Strings({"dawn/mods/*"}));
    EXPECT_EQ(m->files_skip_verify, Strings({"dawn/options.txt"}));
    ASSERT_EQ(m->unzip.size(), 1u);
    EXPECT_EQ(m->unzip[0].source, "dawn/natives.zip");
    EXPECT_EQ(m->unzip[0].target, "dawn/natives\n");  // not split
    // Data() sets neither os nor arch, so these values do not come from the caller.
    EXPECT_EQ(m->data.os, "linux");
    EXPECT_EQ(m->data.arch, "amd64");
}

TEST(ManifestTest, OptionsDecideWhichArgumentsAppear) {
    const char* recipe = R"({"main_class": "M", "client_args": [
        "{{ifecho (ne .Host \"\") \"--server\" .Host \"--port\" .Port}}", "{{ifecho .FullScreen \"--fullscreen\"}}"]})";
    auto d = Data();
    d.full_screen = true;
    // With an empty host the ne test is false and the whole --server group disappears, leaving no
    // option without its value.
    d.host = "";  // automatic joining turned off
    auto m = Parse(recipe, d);
    ASSERT_TRUE(m) << m.error().Message();
    EXPECT_EQ(m->client_args, Strings({"--fullscreen"}));
}

TEST(ManifestTest, Errors) {
    struct Case {
        const char* recipe;
        const char* error;  // the whole message, or its start when it ends in "…"
    };
    // Several cases contain two faults to pin the order of the checks. In the second, the missing
    // main class is reported before the broken class path pattern.
    const Case cases[] = {
        {R"({"jvm_args": ["-Xss1m"]})", "no main class specified"},
        {R"({"main_class": "", "classpath": ["[oops"]})", "no main class specified"},
        {R"({"main_class": "M", "classpath": ["dawn/[a-"]})", "invalid glob pattern \"dawn/[a-\""},
        // clean-up rules are checked before the class path
        {R"({"main_class": "M", "classpath": ["{a"], "files_verify": ["b\\"]})",
         "invalid glob pattern \"b\\\""},
        // client_args expand before jvm_args: the first failing text decides
        {R"({"main_class": "M", "jvm_args": ["{{.NoJvm}}"], "client_args": ["{{.NoClient}}"]})",
         "NoClient"},
        {R"({"main_class": "M", "unzip": [{"source": "{{.NoSource}}"}]})", "NoSource"},
        {R"({"main_class": "M", "jvm_args": ["{{if}}"]})", "template: manifest:1"},
        {R"(["not", "an", "object"])", "json: cannot unmarshal array"},
        {R"({"main_class": "M",,})", "invalid character"},
    };
    for (const Case& c : cases) {
        auto m = Parse(c.recipe);
        ASSERT_FALSE(m) << c.recipe;
        // A match anywhere in the message is enough, so a case can give just the field name, such
        // as NoClient.
        EXPECT_NE(m.error().Message().find(c.error), std::string::npos)
            << c.recipe << " → " << m.error().Message();
    }
}

TEST(ManifestTest, LauncherFunctions) {
    // pathlist, join and path skip empty parts. path also cleans the result, so x/../versions
    // becomes versions, and it gives an empty string when there is nothing to join. A switch that
    // is not listed counts as off. b64dec returns its decoding error as the text, so Execute still
    // succeeds for that case.
    const std::pair<const char*, std::string> cases[] = {
        {R"({{pathlist "a.jar" "" "b.jar"}})", "a.jar:b.jar"},
        {R"({{join "," "a" "" "b" "c"}})", "a,b,c"},
        {R"({{path .Home "" "x/../versions" "." "1.20"}})", "/home/p/.tarnholt/versions/1.20"},
        {R"({{path "" ""}})", ""},
        {R"({{path "a//b/"}})", "a/b"},
        {R"({{ifecho true "a" 7 false}})", "a\n7\nfalse"},
        {R"({{ifecho false "a"}})", ""},
        {R"({{switch "shaders"}} {{switch "minimap"}} {{switch "absent"}})", "true false false"},
        {R"({{b64enc "héllo"}})", "aMOpbGxv"},
        {R"({{b64dec "aMOpbGxv"}})", "héllo"},
        {R"({{b64dec "aGk*"}})", "illegal base64 data at input byte 3"},
        {R"({{.Port}} {{.FullScreen}} {{.Switches.shaders}} {{index .Switches "minimap"}})",
         "25565 false true false"},
    };
    auto d = Data();
    for (const auto& [text, want] : cases) {
        auto got = d.Execute(text);
        ASSERT_TRUE(got) << text << ": " << got.error().Message();
        EXPECT_EQ(*got, want) << text;
    }
}

TEST(ManifestTest, CleanPathFollowsGoOnBothSystems) {
    // The separator is a parameter, so the Windows rules can be tested on any system. With a
    // backslash, both kinds of slash are read and backslashes are written. Climbing above a root
    // is dropped, as in /../x, but leading dots of a relative path are kept, as in ../../x.
    const std::tuple<const char*, char, const char*> cases[] = {
        {"", '/', "."},
        {"a/./b/../c", '/', "a/c"},
        {"/../x", '/', "/x"},
        {"../../x", '/', "../../x"},
        {"C:/a/../b", '\\', "C:\\b"},
        {"C:", '\\', "C:."},
        {"a\\b/c", '\\', "a\\b\\c"},
        // A share keeps its leading pair of separators, and never loses its name to "..".
        {"\\\\server\\share\\Users\\p\\..\\q", '\\', "\\\\server\\share\\Users\\q"},
        {"//server/share/a", '\\', "\\\\server\\share\\a"},
        {"\\\\server\\share\\..\\..", '\\', "\\\\server\\share\\"},
        {"\\\\server\\share", '\\', "\\\\server\\share"},
        {"\\\\?\\UNC\\host\\share\\a\\.\\b", '\\', "\\\\?\\UNC\\host\\share\\a\\b"},
        {"\\\\.\\C:\\x\\..", '\\', "\\\\.\\C:\\"},
    };
    for (auto [in, sep, want] : cases) EXPECT_EQ(CleanPath(in, sep), want) << in;
}

TEST(ManifestTest, LoadReadsTheClientsRecipeWithTheSessionsData) {
    testing::TempDir home;
    std::filesystem::create_directories(home / "dawn");
    // The recipe is found through the session's home and name, here home/dawn/manifest.json.
    testing::WriteFile(home / "dawn" / "manifest.json", R"({"main_class": "M",
        "client_args": ["{{.Username}}", "{{.AccessToken}}", "{{.Host}}:{{.Port}}", "{{.Home}}"],
        "jvm_args": ["{{if switch \"hd\"}}-Dhd{{end}}"]})");
    Session session;
    session.home = home.Str();
    session.name = "dawn";
    session.host = "play.example";
    // The order is token, user name, uuid, as the expanded client_args below confirm.
    session.auth = {"secret-token", "Alex", "uuid-2"};
    model::ClientSwitch hd;
    hd.id = "hd";
    hd.enabled = false;
    session.switches = {hd};
    // The user's choice turns on a switch that is off by default, so -Dhd appears.
    session.options.switches = {{"hd", true}};

    ASSERT_TRUE(session.LoadManifest());
    EXPECT_EQ(session.port, 25565);
    EXPECT_EQ(session.manifest->client_args,
              Strings({"Alex", "secret-token", "play.example:25565", home.Str()}));
    EXPECT_EQ(session.manifest->jvm_args, Strings({"-Dhd"}));

    session.options.disable_auto_join = true;
    ASSERT_TRUE(session.LoadManifest());
    // Turning off automatic joining empties the host but leaves the port, which is why recipes
    // test .Host before adding server arguments.
    EXPECT_EQ(session.manifest->client_args[2], ":25565");

    testing::WriteFile(home / "dawn" / "manifest.json", R"({"main_class": ""})");
    auto status = session.LoadManifest();
    ASSERT_FALSE(status);
    // Parse errors are prefixed with the file's name.
    EXPECT_EQ(status.error().Message(), "parse manifest.json: no main class specified");

    std::filesystem::remove(home / "dawn" / "manifest.json");
    status = session.LoadManifest();
    ASSERT_FALSE(status);
    // A missing recipe keeps its own error kind, so callers can tell it from a malformed one.
    EXPECT_TRUE(status.error().Is(ErrorKind::kNotFound)) << status.error().Message();
}

}  // namespace
}  // namespace tarnholt::client
