#include <cstdio>

#include "app/client/manifest.h"
#include "base/flag_set.h"
#include "base/read_file.h"
#include "commands.h"
#include "json/json.h"

namespace tarnholt::tool {

namespace {

// The template data a session would offer; fields the file does not name stay zero.
struct DataFile {
    std::string Home, Version, Client, Username, UUID, AccessToken, Host;
    int64_t Port = 0;
    bool FullScreen = false;
    int64_t Width = 0, Height = 0;
    std::map<std::string, bool> Switches;

    static constexpr auto jsonFields() {
        return std::make_tuple(
            json::field("Home", &DataFile::Home), json::field("Version", &DataFile::Version),
            json::field("Client", &DataFile::Client), json::field("Username", &DataFile::Username),
            json::field("UUID", &DataFile::UUID),
            json::field("AccessToken", &DataFile::AccessToken),
            json::field("Host", &DataFile::Host), json::field("Port", &DataFile::Port),
            json::field("FullScreen", &DataFile::FullScreen),
            json::field("Width", &DataFile::Width), json::field("Height", &DataFile::Height),
            json::field("Switches", &DataFile::Switches));
    }
};

struct Printed {
    std::string MainClass;
    std::vector<std::string> JvmArgs, ClientArgs, Classpath, FilesVerify, FilesSkipVerify;
    std::vector<client::unzipEntry> Unzip;

    static constexpr auto jsonFields() {
        return std::make_tuple(json::field("main_class", &Printed::MainClass),
                               json::field("jvm_args", &Printed::JvmArgs),
                               json::field("client_args", &Printed::ClientArgs),
                               json::field("classpath", &Printed::Classpath),
                               json::field("files_verify", &Printed::FilesVerify),
                               json::field("files_skip_verify", &Printed::FilesSkipVerify),
                               json::field("unzip", &Printed::Unzip));
    }
};

int fail(const std::string& message) {
    std::fprintf(stderr, "%s\n", message.c_str());
    return 1;
}

}  // namespace

int runManifest(const Args& args) {
    FlagSet flags("manifest");
    std::string* dataPath = flags.String("data", "", "JSON `file` with the template data");
    if (auto parsed = flags.Parse(args); !parsed || flags.Args().size() != 1) {
        if (!parsed && !FlagSet::IsHelpRequest(parsed.error()))
            std::fprintf(stderr, "%s\n", parsed.error().message().c_str());
        std::fprintf(stderr, "usage: tarnholt-tool manifest [-data FILE.json] MANIFEST\n%s",
                     flags.Defaults().c_str());
        return 2;
    }

    DataFile fields;
    if (!dataPath->empty()) {
        auto text = ReadWholeFile(*dataPath);
        if (!text) return fail(text.error().message());
        if (auto decoded = json::Unmarshal(*text, fields); !decoded)
            return fail(fmt::format("read {}: {}", *dataPath, decoded.error().message()));
    }
    client::manifestTemplate data;
    data.Home = fields.Home;
    data.Version = fields.Version;
    data.Client = fields.Client;
    data.Username = fields.Username;
    data.UUID = fields.UUID;
    data.AccessToken = fields.AccessToken;
    data.Host = fields.Host;
    data.Port = fields.Port;
    data.FullScreen = fields.FullScreen;
    data.Width = fields.Width;
    data.Height = fields.Height;
    data.Switches = fields.Switches;

    auto bytes = ReadWholeFile(flags.Args()[0]);
    if (!bytes) return fail(bytes.error().message());
    auto manifest = client::parseManifest(*bytes, std::move(data));
    if (!manifest) return fail("parse manifest.json: " + manifest.error().message());

    Printed out{manifest->MainClass, manifest->JvmArgs,     manifest->ClientArgs,
                manifest->Classpath, manifest->FilesVerify, manifest->FilesSkipVerify,
                manifest->Unzip};
    auto text = json::MarshalIndent(out);
    if (!text) return fail(text.error().message());
    std::printf("%s\n", text->c_str());
    return 0;
}

}  // namespace tarnholt::tool
