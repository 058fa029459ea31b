#include "client_content.h"

#include <fmt/format.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

#include "demo_game.h"
#include "images.h"
#include "platform/md5.h"
#include "platform/target.h"

namespace tarnholt::devnet {
namespace {

constexpr const char* kJre = "tarnholt-jre-17";

// What tells one demo client from another.
struct ClientPlan {
    std::string name;
    std::string version;
    std::string world;
    std::string scenario;  // the demo game's: "calm" or "crash"
    bool rich = false;     // switches, natives, a listed archive and the slow file
};

std::string platformKey() {
    return fmt::format("{}-{}", platform::kTargetOs, platform::kTargetArch);
}

// A file must publish or the whole start fails; this keeps the chain short.
class Publisher {
  public:
    explicit Publisher(ContentStore& store) : store_(store) {}

    void add(std::vector<model::CdnFile>& into, Result<model::CdnFile> file) {
        if (!file) {
            if (!failure_) failure_ = file.error();
            return;
        }
        into.push_back(std::move(*file));
    }
    ContentStore& store() { return store_; }
    const std::optional<Error>& failure() const { return failure_; }

  private:
    ContentStore& store_;
    std::optional<Error> failure_;
};

Result<std::string> jar(const std::string& name, const std::string& version) {
    return BuildZip({
        {"META-INF/", ""},
        {"META-INF/MANIFEST.MF", "Manifest-Version: 1.0\r\nCreated-By: Tarnholt devnet\r\n\r\n"},
        {"tarnholt/", ""},
        {"tarnholt/" + name + ".properties", fmt::format("name={}\nversion={}\n", name, version)},
    });
}

Result<model::CdnFile> publishJar(ContentStore& store, const std::string& path,
                                  const std::string& name, const std::string& version) {
    auto bytes = jar(name, version);
    if (!bytes) return Fail(bytes.error());
    return store.Publish(path, *bytes);
}

// Game settings: long and repetitive, so its zlib copy is a fraction of it.
std::string optionsText(const ClientPlan& plan) {
    std::string text =
        fmt::format("# {} client options\nversion:{}\nlang:ru_ru\nrenderDistance:12\n", plan.name,
                    plan.version);
    for (int i = 0; i < 600; ++i)
        text +=
            fmt::format("key_key.hotbar.{}:key.keyboard.{}\nsoundCategory_{}:1.0\n", i, i % 10, i);
    return text;
}

// Incompressible bytes, the same on every run.
std::string noise(int64_t size) {
    std::string bytes(static_cast<size_t>(size), '\0');
    uint64_t state = 0x243f6a8885a308d3ull;
    for (char& b : bytes) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        b = static_cast<char>(state >> 56);
    }
    return bytes;
}

std::string recipe(const ClientPlan& plan) {
    using Json = nlohmann::ordered_json;
    Json jvmArgs = Json::array({"-Ddemo.source={{path .Home .Client \"game\" \"DemoGame.java\"}}",
                                "-Dfile.encoding=UTF-8"});
    Json clientArgs = Json::array({"--username",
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
    Json doc{{"main_class", kDemoMainClass},
             {"classpath", Json::array({"{{.Client}}/libs/*.jar"})},
             {"jvm_args", jvmArgs},
             {"client_args", clientArgs},
             {"files_verify", Json::array({"{{.Client}}/libs/*.jar"})}};
    if (plan.rich) {
        doc["classpath"].push_back("{{.Client}}/mods/*.jar");
        doc["jvm_args"].push_back("-Djava.library.path={{path .Home .Client \"natives\"}}");
        doc["client_args"].push_back("{{ifecho (switch \"shaders\") \"--shaders\"}}");
        doc["files_verify"].push_back("{{.Client}}/mods/**");
        doc["files_verify"].push_back("{{.Client}}/shaderpacks/*");
        // The player's own settings are left alone once they are on disk.
        doc["files_skip_verify"] = Json::array({"{{.Client}}/config/options.txt"});
        doc["unzip"] = Json::array({{{"source", "{{.Client}}/natives/natives-{{.OS}}.zip"},
                                     {"target", "{{.Client}}/natives"}}});
    }
    return doc.dump(2) + "\n";
}

// The version's shared sounds and languages, unpacked into the version folder.
Result<model::CdnFile> publishAssets(ContentStore& store, const std::string& version) {
    std::vector<ZipMember> members{
        {"assets/", ""}, {"assets/indexes/", ""}, {"assets/objects/", ""}};
    nlohmann::ordered_json index{{"objects", nlohmann::ordered_json::object()}};
    const std::pair<const char*, std::string> objects[] = {
        {"minecraft/lang/ru_ru.json", R"({"menu.play":"Играть","menu.quit":"Выход"})"},
        {"minecraft/sounds/ambient/wind.ogg", "OggS demo wind " + version},
        {"minecraft/sounds/music/theme.ogg", "OggS demo theme " + version},
    };
    for (const auto& [name, data] : objects) {
        const std::string hash = platform::Md5Hex(data);
        members.push_back({"assets/objects/" + hash.substr(0, 2) + "/", ""});
        members.push_back({"assets/objects/" + hash.substr(0, 2) + "/" + hash, data});
        index["objects"][name] = {{"hash", hash}, {"size", data.size()}};
    }
    members.push_back({"assets/indexes/" + version + ".json", index.dump(2)});
    auto zip = BuildZip(members);
    if (!zip) return Fail(zip.error());
    return store.Publish(version + "/assets.zip", *zip);
}

Result<model::CdnFile> publishRuntime(ContentStore& store) {
    return store.PublishArchive(
        "runtime/" + std::string(kJre) + ".zip",
        {{"bin/", "", 0755},
         {"bin/java", DemoRuntimeScript(), 0755},
         {"release", "JAVA_VERSION=\"17 (Tarnholt demo runtime: uses the system's Java)\"\n"}});
}

void publishRich(Publisher& p, const ClientPlan& plan, model::ClientCdnResponse& doc) {
    ContentStore& store = p.store();
    const std::string& c = plan.name;
    p.add(doc.Files, publishJar(store, c + "/mods/minimap-1.2.jar", "minimap", "1.2"));
    auto shaders = BuildZip({{"shaders/", ""},
                             {"shaders/final.fsh", "// soft shadows\nvoid main() {}\n"},
                             {"shaders/water.vsh", "// living water\nvoid main() {}\n"}});
    if (shaders)
        p.add(doc.Files, store.Publish(c + "/shaderpacks/Sunlight.zip", *shaders));
    else
        p.add(doc.Files, Fail(shaders.error()));

    auto packIcon = HeadPng("pack", 64);
    if (!packIcon) return p.add(doc.Files, Fail(packIcon.error()));
    p.add(
        doc.Files,
        store.PublishArchive(
            c + "/resourcepacks/Tarnholt-Classic.zip",
            {{"pack.mcmeta", R"({"pack":{"pack_format":15,"description":"Tarnholt Classic"}})"},
             {"pack.png", *packIcon},
             {"assets/", ""},
             {"assets/tarnholt/", ""},
             {"assets/tarnholt/lang/", ""},
             {"assets/tarnholt/lang/ru_ru.json", R"({"tarnholt.welcome":"Добро пожаловать!"})"}}));

    store.Throttle(kSlowFilePath, kSlowFileRate);
    p.add(doc.Files, store.Publish(kSlowFilePath, noise(kSlowFileSize)));

    auto natives =
        BuildZip({{"libtarnholt-demo.so", "not a real library: the demo game needs none\n"}});
    if (natives) {
        p.add(doc.ArchFiles[platformKey()],
              store.Publish(fmt::format("{}/natives/natives-{}.zip", c, platform::kTargetOs),
                            *natives));
    } else {
        p.add(doc.Files, Fail(natives.error()));
    }
}

}  // namespace

Result<std::map<std::string, model::ClientCdnResponse>> PublishDemoClients(ContentStore& store) {
    const std::vector<ClientPlan> plans{
        {"vale", "1.20.1", "Quiet Vale", "calm", true},
        {"ember", "1.20.1", "Ashlands", "crash", false},
        {"isle", "1.19.4", "Trial Isle", "calm", false},
    };
    Publisher p(store);
    std::map<std::string, model::CdnFile> assets;
    std::vector<model::CdnFile> runtime;
    p.add(runtime, publishRuntime(store));

    std::map<std::string, model::ClientCdnResponse> documents;
    for (const ClientPlan& plan : plans) {
        model::ClientCdnResponse doc;
        doc.Jre = kJre;
        doc.Version = plan.version;
        doc.Client = plan.name;
        const std::string& c = plan.name;
        p.add(doc.Files, store.Publish(c + "/manifest.json", recipe(plan)));
        p.add(doc.Files,
              publishJar(store, c + "/libs/tarnholt-core.jar", "tarnholt-core", plan.version));
        p.add(doc.Files,
              publishJar(store, c + "/libs/tarnholt-net.jar", "tarnholt-net", plan.version));
        p.add(doc.Files, store.Publish(c + "/game/DemoGame.java", DemoGameSource()));
        p.add(doc.Files, store.PublishCompressed(c + "/config/options.txt", optionsText(plan)));
        if (!assets.contains(plan.version)) {
            std::vector<model::CdnFile> made;
            p.add(made, publishAssets(store, plan.version));
            if (!made.empty()) assets[plan.version] = made.front();
        }
        if (auto it = assets.find(plan.version); it != assets.end())
            doc.Files.push_back(it->second);
        if (plan.rich) publishRich(p, plan, doc);
        auto& arch = doc.ArchFiles[platformKey()];
        arch.insert(arch.begin(), runtime.begin(), runtime.end());
        documents[plan.name] = std::move(doc);
    }
    if (p.failure()) return Fail(*p.failure());
    return documents;
}

}  // namespace tarnholt::devnet
