// A client's launch recipe, manifest.json: JVM and game arguments, class-path
// patterns, clean-up rules and archives, every text but the main class a
// template expanded against the session's data.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "json/json.h"
#include "tmpl/template.h"

namespace tarnholt::client {

struct unzipEntry {
    std::string Source;  // the archive's path in the file list
    std::string Target;  // destination folder relative to the home directory

    static constexpr auto jsonFields() {
        return std::make_tuple(json::field("source", &unzipEntry::Source),
                               json::field("target", &unzipEntry::Target));
    }
};

// The data templates see, and the engine's functions built on it.
class manifestTemplate {
public:
    std::string Home;
    std::string Version;
    std::string Client;
    std::string Username;
    std::string UUID;
    std::string AccessToken;
    std::string Host;
    int64_t Port = 0;
    std::string OS;
    std::string Arch;
    bool FullScreen = false;
    int64_t Width = 0;
    int64_t Height = 0;
    std::map<std::string, bool> Switches;

    // Replaces each text by its expansion; stops at the first error.
    Status executeTemplateArr(std::vector<std::string>& texts);
    Result<std::string> execute(std::string_view text);

    tmpl::Value value() const;

private:
    std::shared_ptr<const tmpl::FuncMap> funcs_;  // made at the first expansion
};

struct Manifest {
    std::vector<std::string> JvmArgs;
    std::string MainClass;
    std::vector<std::string> ClientArgs;
    std::vector<std::string> Classpath;
    std::vector<std::string> FilesVerify;
    std::vector<std::string> FilesSkipVerify;
    std::vector<unzipEntry> Unzip;

    manifestTemplate Data;

    static constexpr auto jsonFields() {
        return std::make_tuple(json::field("jvm_args", &Manifest::JvmArgs),
                               json::field("main_class", &Manifest::MainClass),
                               json::field("client_args", &Manifest::ClientArgs),
                               json::field("classpath", &Manifest::Classpath),
                               json::field("files_verify", &Manifest::FilesVerify),
                               json::field("files_skip_verify", &Manifest::FilesSkipVerify),
                               json::field("unzip", &Manifest::Unzip));
    }
};

Result<Manifest> parseManifest(std::string_view bytes, manifestTemplate data);
// The first invalid pattern fails with `invalid glob pattern "P"`.
Status validateGlob(const std::vector<std::string>& patterns);

}  // namespace tarnholt::client
