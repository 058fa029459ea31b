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

struct UnzipEntry {
    std::string source;  // the archive's path in the file list
    std::string target;  // destination folder relative to the home directory

    static constexpr auto JsonFields() {
        return std::make_tuple(json::Field("source", &UnzipEntry::source),
                               json::Field("target", &UnzipEntry::target));
    }
};

// The data templates see, and the engine's functions built on it.
class ManifestTemplate {
public:
    std::string home;
    std::string version;
    std::string client;
    std::string username;
    std::string uuid;
    std::string access_token;
    std::string host;
    int64_t port = 0;
    std::string os;
    std::string arch;
    bool full_screen = false;
    int64_t width = 0;
    int64_t height = 0;
    std::map<std::string, bool> switches;

    // Replaces each text by its expansion; stops at the first error.
    Status ExecuteTemplateArr(std::vector<std::string>& texts);
    Result<std::string> Execute(std::string_view text);

    tmpl::Value Value() const;

private:
    std::shared_ptr<const tmpl::FuncMap> funcs_;  // made at the first expansion
};

struct Manifest {
    std::vector<std::string> jvm_args;
    std::string main_class;
    std::vector<std::string> client_args;
    std::vector<std::string> classpath;
    std::vector<std::string> files_verify;
    std::vector<std::string> files_skip_verify;
    std::vector<UnzipEntry> unzip;

    ManifestTemplate data;

    static constexpr auto JsonFields() {
        return std::make_tuple(json::Field("jvm_args", &Manifest::jvm_args),
                               json::Field("main_class", &Manifest::main_class),
                               json::Field("client_args", &Manifest::client_args),
                               json::Field("classpath", &Manifest::classpath),
                               json::Field("files_verify", &Manifest::files_verify),
                               json::Field("files_skip_verify", &Manifest::files_skip_verify),
                               json::Field("unzip", &Manifest::unzip));
    }
};

Result<Manifest> ParseManifest(std::string_view bytes, ManifestTemplate data);
// The first invalid pattern fails with `invalid glob pattern "P"`.
Status ValidateGlob(const std::vector<std::string>& patterns);

}  // namespace tarnholt::client
