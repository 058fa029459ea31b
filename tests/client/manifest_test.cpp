#include <gtest/gtest.h>

#include "app/client/client.h"
#include "app/client/manifest.h"
#include "app/client/template_funcs.h"
#include "support/temp_dir.h"

namespace tarnholt::client {
namespace {

using Strings = std::vector<std::string>;

manifestTemplate data() {
    manifestTemplate d;
    d.Home = "/home/p/.tarnholt";
    d.Client = "dawn";
    d.Version = "1.20.1";
    d.Username = "Steve";
    d.UUID = "u-1";
    d.AccessToken = "tok";
    d.Host = "play.example";
    d.Port = 25565;
    d.Width = 1000;
    d.Height = 600;
    d.Switches = {{"shaders", true}, {"minimap", false}};
    return d;
}

Result<Manifest> parse(std::string_view text, manifestTemplate d = data()) {
    return parseManifest(text, d);
}

TEST(ManifestTest, ExpandsSplitsAndDropsEmptyLines) {
    auto m = parse(R"({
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
    ASSERT_TRUE(m) << m.error().message();
    EXPECT_EQ(m->MainClass, "net.example.Main{{x}}");
    EXPECT_EQ(m->JvmArgs, Strings({"-Dname=Steve"}));
    EXPECT_EQ(m->ClientArgs, Strings({"--version", "1.20.1", "--server", "play.example", "--port",
                                      "25565", "--size=1000x600"}));
    EXPECT_EQ(m->Classpath, Strings({"dawn/libraries/**/*.jar", "dawn/1.20.1.jar"}));
    EXPECT_EQ(m->FilesVerify, Strings({"dawn/mods/*"}));
    EXPECT_EQ(m->FilesSkipVerify, Strings({"dawn/options.txt"}));
    ASSERT_EQ(m->Unzip.size(), 1u);
    EXPECT_EQ(m->Unzip[0].Source, "dawn/natives.zip");
    EXPECT_EQ(m->Unzip[0].Target, "dawn/natives\n");  // not split
    EXPECT_EQ(m->Data.OS, "linux");
    EXPECT_EQ(m->Data.Arch, "amd64");
}

TEST(ManifestTest, OptionsDecideWhichArgumentsAppear) {
    const char* recipe = R"({"main_class": "M", "client_args": [
        "{{ifecho (ne .Host \"\") \"--server\" .Host \"--port\" .Port}}", "{{ifecho .FullScreen \"--fullscreen\"}}"]})";
    auto d = data();
    d.FullScreen = true;
    d.Host = "";  // automatic joining turned off
    auto m = parse(recipe, d);
    ASSERT_TRUE(m) << m.error().message();
    EXPECT_EQ(m->ClientArgs, Strings({"--fullscreen"}));
}

TEST(ManifestTest, Errors) {
    struct Case {
        const char* recipe;
        const char* error;  // the whole message, or its start when it ends in "…"
    };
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
        auto m = parse(c.recipe);
        ASSERT_FALSE(m) << c.recipe;
        EXPECT_NE(m.error().message().find(c.error), std::string::npos)
            << c.recipe << " → " << m.error().message();
    }
}

TEST(ManifestTest, LauncherFunctions) {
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
    auto d = data();
    for (const auto& [text, want] : cases) {
        auto got = d.execute(text);
        ASSERT_TRUE(got) << text << ": " << got.error().message();
        EXPECT_EQ(*got, want) << text;
    }
}

TEST(ManifestTest, CleanPathFollowsGoOnBothSystems) {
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
    for (auto [in, sep, want] : cases) EXPECT_EQ(cleanPath(in, sep), want) << in;
}

TEST(ManifestTest, LoadReadsTheClientsRecipeWithTheSessionsData) {
    testing::TempDir home;
    std::filesystem::create_directories(home / "dawn");
    testing::WriteFile(home / "dawn" / "manifest.json", R"({"main_class": "M",
        "client_args": ["{{.Username}}", "{{.AccessToken}}", "{{.Host}}:{{.Port}}", "{{.Home}}"],
        "jvm_args": ["{{if switch \"hd\"}}-Dhd{{end}}"]})");
    Client session;
    session.Home = home.str();
    session.Name = "dawn";
    session.Host = "play.example";
    session.Auth = {"secret-token", "Alex", "uuid-2"};
    model::ClientSwitch hd;
    hd.Id = "hd";
    hd.Enabled = false;
    session.Switches = {hd};
    session.Options.Switches = {{"hd", true}};

    ASSERT_TRUE(session.loadManifest());
    EXPECT_EQ(session.Port, 25565);
    EXPECT_EQ(session.manifest->ClientArgs,
              Strings({"Alex", "secret-token", "play.example:25565", home.str()}));
    EXPECT_EQ(session.manifest->JvmArgs, Strings({"-Dhd"}));

    session.Options.DisableAutoJoin = true;
    ASSERT_TRUE(session.loadManifest());
    EXPECT_EQ(session.manifest->ClientArgs[2], ":25565");

    testing::WriteFile(home / "dawn" / "manifest.json", R"({"main_class": ""})");
    auto status = session.loadManifest();
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().message(), "parse manifest.json: no main class specified");

    std::filesystem::remove(home / "dawn" / "manifest.json");
    status = session.loadManifest();
    ASSERT_FALSE(status);
    EXPECT_TRUE(status.error().Is(ErrorKind::NotFound)) << status.error().message();
}

}  // namespace
}  // namespace tarnholt::client
