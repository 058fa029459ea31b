/*
 * Builds the source tree of three demo clients from a fixed table of plans. WriteDemoSource
 * empties the folder, then passes each file through one SourceWriter, which keeps the first
 * failure, skips the writes after it and gives the result at the end. The helpers above it make
 * the bytes: recipes, small jars, settings, noise. Paths with a ".zip/" part are real directories
 * here, laid out for publishing to pack. Recipe and the writing code have to agree on paths,
 * because the recipe's patterns name files that are written elsewhere in this code.
 */
#include "client_content.h"

#include <fmt/format.h>
#include <sys/stat.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

#include "base/path.h"
#include "demo_game.h"
#include "images.h"
#include "platform/md5.h"
#include "platform/target.h"
#include "zip_archive.h"

namespace tarnholt::devnet {
namespace {

constexpr const char* kJre = "tarnholt-jre-17";

// What tells one demo client from another.
struct ClientPlan {
    // Doubles as the client's top folder and as its key in publish.json, so it has to be unique
    // among the plans.
    std::string name;
    // Also names the shared assets folder, so two plans with the same version share one set of
    // assets.
    std::string version;
    std::string world;
    std::string scenario;  // the demo game's: "calm" or "crash"
    bool rich = false;     // switches, natives, a listed archive and the slow file
};

// The same "os-arch" form that DeliveryService looks up for the launcher; the "@" of the platform
// folder is added by the caller.
std::string PlatformKey() {
    return fmt::format("{}-{}", platform::kTargetOs, platform::kTargetArch);
}

// Folder entries end in "/", carry no data and stand before their members. A failure of BuildZip
// travels in the result, which the callers hand to SourceWriter::Generated unchecked.
Result<std::string> Jar(const std::string& name, const std::string& version) {
    return BuildZip({
        {"META-INF/", ""},
        {"META-INF/MANIFEST.MF", "Manifest-Version: 1.0\r\nCreated-By: Tarnholt devnet\r\n\r\n"},
        {"tarnholt/", ""},
        {"tarnholt/" + name + ".properties", fmt::format("name={}\nversion={}\n", name, version)},
    });
}

// Game settings: long and repetitive, so its zlib copy is a fraction of it.
std::string OptionsText(const ClientPlan& plan) {
    std::string text =
        fmt::format("# {} client options\nversion:{}\nlang:ru_ru\nrenderDistance:12\n", plan.name,
                    plan.version);
    // The remainder keeps the key number to one digit: i = 37 gives
    // "key_key.hotbar.37:key.keyboard.7".
    for (int i = 0; i < 600; ++i)
        text +=
            fmt::format("key_key.hotbar.{}:key.keyboard.{}\nsoundCategory_{}:1.0\n", i, i % 10, i);
    return text;
}

// Incompressible bytes, the same on every run.
std::string Noise(int64_t size) {
    std::string bytes(static_cast<size_t>(size), '\0');
    // The start value is fixed so that size and MD5 stay the same between runs. It must not be
    // zero: shifts and XORs of zero give zero, and the bytes would all be zero.
    uint64_t state = 0x243f6a8885a308d3ull;
    for (char& b : bytes) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        // Takes the top 8 of the 64 bits, so each round of the generator yields one byte.
        b = static_cast<char>(state >> 56);
    }
    return bytes;
}

// The {{...}} parts are written out as plain text, not expanded here. The ordered JSON type keeps
// the keys in the order they are added, which makes the recipe's bytes repeatable.
std::string Recipe(const ClientPlan& plan) {
    using Json = nlohmann::ordered_json;
    // The runtime script finds the game through this property, so the path has to match the
    // game/DemoGame.java that WriteDemoSource writes for each client.
    Json jvm_args = Json::array({"-Ddemo.source={{path .Home .Client \"game\" \"DemoGame.java\"}}",
                                 "-Dfile.encoding=UTF-8"});
    // The option names are those DemoGame looks up. An option that depends on a condition shares
    // one element with its value, so both appear or vanish together: with no host, neither
    // --server nor --port is left.
    Json client_args = Json::array({"--username",
                                    "{{.Username}}",
                                    "--uuid",
                                    "{{.UUID}}",
                                    "--accessToken",
                                    "{{.AccessToken}}",
                                    "--version",
                                    "{{.Version}}",
                                    "--gameDir",
                                    "{{path .Home .Client}}",
                                    "--assetsDir",
                                    "{{path .Home .Version \"assets\"}}",
                                    "{{if .Host}}--server\n{{.Host}}\n--port\n{{.Port}}{{end}}",
                                    "{{ifecho .FullScreen \"--fullscreen\"}}",
                                    "{{if .Width}}--width\n{{.Width}}{{end}}",
                                    "{{if .Height}}--height\n{{.Height}}{{end}}",
                                    "--world",
                                    plan.world,
                                    "--scenario",
                                    plan.scenario});
    // The main class comes from the constant the runtime script searches its arguments for; a
    // different name here would leave the source file out of the Java command. The lists are
    // arrays from the start because the rich branch appends to them, and push_back on a string
    // value throws.
    Json doc{{"main_class", kDemoMainClass},
             {"classpath", Json::array({"{{.Client}}/libs/*.jar"})},
             {"jvm_args", jvm_args},
             {"client_args", client_args},
             {"files_verify", Json::array({"{{.Client}}/libs/*.jar"})}};
    if (plan.rich) {
        doc["classpath"].push_back("{{.Client}}/mods/*.jar");
        doc["jvm_args"].push_back("-Djava.library.path={{path .Home .Client \"natives\"}}");
        doc["client_args"].push_back("{{ifecho (switch \"shaders\") \"--shaders\"}}");
        doc["files_verify"].push_back("{{.Client}}/mods/**");
        doc["files_verify"].push_back("{{.Client}}/shaderpacks/*");
        // The player's own settings are left alone once they are on disk.
        doc["files_skip_verify"] = Json::array({"{{.Client}}/config/options.txt"});
        // The inner pairs form one object inside an array of one. The archive's name has to match
        // the natives-OS.zip folder that WriteRich lays out.
        doc["unzip"] = Json::array({{{"source", "{{.Client}}/natives/natives-{{.OS}}.zip"},
                                     {"target", "{{.Client}}/natives"}}});
    }
    return doc.dump(2) + "\n";
}

namespace fs = std::filesystem;

// Writes the source files; the first failure is kept and the rest skipped.
class SourceWriter {
public:
    explicit SourceWriter(fs::path root) : root_(std::move(root)) {}

    // The path is relative with "/" between its parts, and parent folders are made on the way. An
    // error in making them is not tested on its own, since opening the file then fails too.
    void File(const std::string& path, std::string_view bytes, unsigned mode = 0644) {
        if (failure_) return;
        const fs::path target = root_ / PathFromUtf8(path);
        std::error_code ec;
        fs::create_directories(target.parent_path(), ec);
        std::ofstream out(target, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.close();
        // The stream is closed first so that a failed flush shows in its state. The chmod sets the
        // exact mode whatever the umask is, which the runtime's bin/java needs to be executable.
        if (!out || ::chmod(PathToUtf8(target).c_str(), mode) != 0)
            failure_ = Errorf("cannot write the demo source file {}", PathToUtf8(target));
    }
    // Takes the result as it is, so callers need no check of their own; an error lands in the same
    // slot as a failed write, unless an earlier one is there.
    void Generated(const std::string& path, const Result<std::string>& bytes) {
        if (!bytes) {
            if (!failure_) failure_ = bytes.error();
            return;
        }
        File(path, *bytes);
    }
    // Ask after the last write: a failure is reported here and nowhere else.
    Status Outcome() const {
        if (failure_) return Fail(*failure_);
        return {};
    }

private:
    fs::path root_;
    std::optional<Error> failure_;
};

// The version's shared sounds and languages, packed into VERSION/assets.zip
// and unpacked into the version folder.
void WriteAssets(SourceWriter& w, const std::string& version) {
    const std::string folder = version + "/assets.zip/assets/";
    nlohmann::ordered_json index{{"objects", nlohmann::ordered_json::object()}};
    const std::pair<const char*, std::string> objects[] = {
        {"minecraft/lang/ru_ru.json", R"({"menu.play":"Играть","menu.quit":"Выход"})"},
        {"minecraft/sounds/ambient/wind.ogg", "OggS demo wind " + version},
        {"minecraft/sounds/music/theme.ogg", "OggS demo theme " + version},
    };
    for (const auto& [name, data] : objects) {
        // Objects are stored under their MD5, with its first two hex digits as a folder: a hash
        // starting "ab12" goes to objects/ab/ab12... The index leads from the readable name to
        // that hash and to the size in bytes, not characters.
        const std::string hash = platform::Md5Hex(data);
        w.File(folder + "objects/" + hash.substr(0, 2) + "/" + hash, data);
        index["objects"][name] = {{"hash", hash}, {"size", data.size()}};
    }
    // Written after the loop, which fills the index.
    w.File(folder + "indexes/" + version + ".json", index.dump(2));
}

// What is written here pairs with the entries Recipe adds for a rich plan: mods, shader packs and
// natives. A path changed on one side has to change on the other.
void WriteRich(SourceWriter& w, const ClientPlan& plan, const std::string& platform_folder) {
    const std::string& c = plan.name;
    w.Generated(c + "/mods/minimap-1.2.jar", Jar("minimap", "1.2"));
    // Shader packs are read zipped: this archive stays a file.
    w.Generated(c + "/shaderpacks/Sunlight.zip",
                BuildZip({{"shaders/", ""},
                          {"shaders/final.fsh", "// soft shadows\nvoid main() {}\n"},
                          {"shaders/water.vsh", "// living water\nvoid main() {}\n"}}));
    // A folder: listed with its members, unpacked next to itself.
    const std::string pack = c + "/resourcepacks/Tarnholt-Classic.zip/";
    w.File(pack + "pack.mcmeta", R"({"pack":{"pack_format":15,"description":"Tarnholt Classic"}})");
    w.Generated(pack + "pack.png", HeadPng("pack", 64));
    w.File(pack + "assets/tarnholt/lang/ru_ru.json", R"({"tarnholt.welcome":"Добро пожаловать!"})");
    // This path starts with "vale/" instead of the plan's name, so the rich flag and that client
    // belong together.
    w.File(kSlowFilePath, Noise(kSlowFileSize));
    // The recipe's "unzip" source for this platform.
    w.File(fmt::format("{}/{}/natives/natives-{}.zip/libtarnholt-demo.so", platform_folder, c,
                       platform::kTargetOs),
           "not a real library: the demo game needs none\n");
}

}  // namespace

Status WriteDemoSource(const fs::path& folder) {
    const std::vector<ClientPlan> plans{
        {"vale", "1.20.1", "Quiet Vale", "calm", true},
        {"ember", "1.20.1", "Ashlands", "crash", false},
        {"isle", "1.19.4", "Trial Isle", "calm", false},
    };
    std::error_code ec;
    // Anything already in the folder is lost. Files left from an earlier run would otherwise mix
    // with the new source.
    fs::remove_all(folder, ec);
    fs::create_directories(folder, ec);
    if (ec)
        return Fail(
            Errorf("cannot make the demo source folder {}: {}", PathToUtf8(folder), ec.message()));
    SourceWriter w(folder);
    // Only this platform's runtime and natives: the demo game runs here.
    const std::string platform_folder = "@" + PlatformKey();
    nlohmann::ordered_json clients = nlohmann::ordered_json::object();
    for (const ClientPlan& plan : plans) {
        clients[plan.name] = {{"version", plan.version}, {"jre", kJre}};
        const std::string& c = plan.name;
        w.File(c + "/manifest.json", Recipe(plan));
        w.Generated(c + "/libs/tarnholt-core.jar", Jar("tarnholt-core", plan.version));
        w.Generated(c + "/libs/tarnholt-net.jar", Jar("tarnholt-net", plan.version));
        w.File(c + "/game/DemoGame.java", DemoGameSource());
        w.File(c + "/config/options.txt", OptionsText(plan));
        // Vale and ember both use 1.20.1: vale writes the assets, ember finds the folder on disk
        // and skips them, and isle gets its own for 1.19.4.
        if (!fs::exists(folder / plan.version / "assets.zip", ec)) WriteAssets(w, plan.version);
        if (plan.rich) WriteRich(w, plan, platform_folder);
    }
    const std::string runtime = platform_folder + "/runtime/" + kJre + ".zip/";
    w.File(runtime + "bin/java", DemoRuntimeScript(), 0755);
    w.File(runtime + "release",
           "JAVA_VERSION=\"17 (Tarnholt demo runtime: uses the system's Java)\"\n");
    // Comes after the loop, which collects each client's version and runtime.
    w.File("publish.json", nlohmann::ordered_json{{"clients", clients}}.dump(2));
    return w.Outcome();
}

}  // namespace tarnholt::devnet
