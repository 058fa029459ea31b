/*
 * Shows what a manifest comes to once its templates are filled in. Optional JSON data is decoded
 * into a flat struct, copied into the template data and handed with the manifest's bytes to
 * ParseManifest; selected parts of the result are then printed as indented JSON. Usage mistakes
 * return 2, while failures of reading, decoding, parsing or output return 1.
 */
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
    std::string home, version, client, username, uuid, access_token, host;
    int64_t port = 0;
    bool full_screen = false;
    int64_t width = 0, height = 0;
    std::map<std::string, bool> switches;

    // These names are the keys the data file uses, each tied to the member that receives its
    // value. A new member needs an entry here and a copy in RunManifest before a manifest can see
    // it.
    static constexpr auto JsonFields() {
        return std::make_tuple(
            json::Field("Home", &DataFile::home), json::Field("Version", &DataFile::version),
            json::Field("Client", &DataFile::client), json::Field("Username", &DataFile::username),
            json::Field("UUID", &DataFile::uuid),
            json::Field("AccessToken", &DataFile::access_token),
            json::Field("Host", &DataFile::host), json::Field("Port", &DataFile::port),
            json::Field("FullScreen", &DataFile::full_screen),
            json::Field("Width", &DataFile::width), json::Field("Height", &DataFile::height),
            json::Field("Switches", &DataFile::switches));
    }
};

// The part of the parsed manifest that is printed. Its member order matters, since RunManifest
// fills it by position.
struct Printed {
    std::string main_class;
    std::vector<std::string> jvm_args, client_args, classpath, files_verify, files_skip_verify;
    std::vector<client::UnzipEntry> unzip;

    static constexpr auto JsonFields() {
        return std::make_tuple(json::Field("main_class", &Printed::main_class),
                               json::Field("jvm_args", &Printed::jvm_args),
                               json::Field("client_args", &Printed::client_args),
                               json::Field("classpath", &Printed::classpath),
                               json::Field("files_verify", &Printed::files_verify),
                               json::Field("files_skip_verify", &Printed::files_skip_verify),
                               json::Field("unzip", &Printed::unzip));
    }
};

// Prints the message and yields the exit code, so a caller can report and leave in one return
// statement.
int Fail(const std::string& message) {
    std::fprintf(stderr, "%s\n", message.c_str());
    return 1;
}

}  // namespace

int RunManifest(const Args& args) {
    FlagSet flags("manifest");
    std::string* data_path = flags.String("data", "", "JSON `file` with the template data");
    // A help request takes this branch too, but without an error line, as it is not a mistake. A
    // wrong number of manifest paths has no parse error to print, so only the usage appears.
    if (auto parsed = flags.Parse(args); !parsed || flags.Args().size() != 1) {
        if (!parsed && !FlagSet::IsHelpRequest(parsed.error()))
            std::fprintf(stderr, "%s\n", parsed.error().Message().c_str());
        std::fprintf(stderr, "usage: tarnholt-tool manifest [-data FILE.json] MANIFEST\n%s",
                     flags.Defaults().c_str());
        return 2;
    }

    DataFile fields;
    // Without -data the defaults stand: empty strings, zero numbers, false and no switches.
    if (!data_path->empty()) {
        auto text = ReadWholeFile(*data_path);
        if (!text) return Fail(text.error().Message());
        if (auto decoded = json::Unmarshal(*text, fields); !decoded)
            return Fail(fmt::format("read {}: {}", *data_path, decoded.error().Message()));
    }
    client::ManifestTemplate data;
    data.home = fields.home;
    data.version = fields.version;
    data.client = fields.client;
    data.username = fields.username;
    data.uuid = fields.uuid;
    data.access_token = fields.access_token;
    data.host = fields.host;
    data.port = fields.port;
    data.full_screen = fields.full_screen;
    data.width = fields.width;
    data.height = fields.height;
    data.switches = fields.switches;

    auto bytes = ReadWholeFile(flags.Args()[0]);
    if (!bytes) return Fail(bytes.error().Message());
    // The template data is moved into the call, so it must be complete by now and is not to be
    // read afterwards.
    auto manifest = client::ParseManifest(*bytes, std::move(data));
    if (!manifest) return Fail("parse manifest.json: " + manifest.error().Message());

    // Filled by position. The five string lists in the middle share one type, so swapping two of
    // them would still compile and print them under the wrong names.
    Printed out{manifest->main_class, manifest->jvm_args,     manifest->client_args,
                manifest->classpath,  manifest->files_verify, manifest->files_skip_verify,
                manifest->unzip};
    auto text = json::MarshalIndent(out);
    if (!text) return Fail(text.error().Message());
    std::printf("%s\n", text->c_str());
    return 0;
}

}  // namespace tarnholt::tool
