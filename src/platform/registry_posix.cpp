/*
 * Answers registry-style reads and writes from files. Machine reads know one value, taken from the
 * machine id file, and machine writes are refused. User values live in one JSON object of keys,
 * each an object of named strings, which is loaded anew on each call and written back whole.
 */
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "base/path.h"
#include "platform/atomic_file.h"
#include "platform/registry.h"
#include "platform/user_dirs.h"

namespace tarnholt::platform {
namespace {

// Windows' text for a missing key or value, so callers log the same sentence.
constexpr const char* kNotFound = "The system cannot find the file specified.";
constexpr const char* kMachineIdFile = "/etc/machine-id";
constexpr const char* kUserHiveFile = "registry.json";

// Takes the first line without trailing blanks or carriage returns; an empty file gives an empty
// identifier, not an error.
Result<std::string> ReadMachineId() {
    std::ifstream in(kMachineIdFile);
    if (!in)
        return Fail(fmt::format("open {}: cannot read the file", kMachineIdFile),
                    ErrorKind::kNotFound);
    std::string id;
    std::getline(in, id);
    while (!id.empty() && (id.back() == ' ' || id.back() == '\r')) id.pop_back();
    return id;
}

Result<std::string> UserHivePath() {
    TARNHOLT_ASSIGN_OR_RETURN(const std::string dir, UserConfigDir());
    return dir + "/" + kUserHiveFile;
}

// An unreadable hive file counts as empty: it is rewritten whole on the next write.
nlohmann::json LoadUserHive(const std::string& path) {
    std::ifstream in(PathFromUtf8(path), std::ios::binary);
    if (!in) return nlohmann::json::object();
    std::stringstream text;
    text << in.rdbuf();
    // With exceptions off, malformed text parses to a discarded value, which is not an object and
    // so becomes an empty hive.
    auto hive = nlohmann::json::parse(text.str(), nullptr, /*allow_exceptions=*/false);
    return hive.is_object() ? hive : nlohmann::json::object();
}

}  // namespace

Result<std::string> ReadRegistryString(Hive hive, const std::string& key,
                                       const std::string& value) {
    if (hive == Hive::kLocalMachine) {
        if (key == kCryptographyKey && value == "MachineGuid") return ReadMachineId();
        return Fail(kNotFound, ErrorKind::kNotFound);
    }
    TARNHOLT_ASSIGN_OR_RETURN(auto path, UserHivePath());
    auto hive_json = LoadUserHive(path);
    auto k = hive_json.find(key);
    // A key holding something other than an object counts as missing, which matches how a write
    // replaces it.
    if (k == hive_json.end() || !k->is_object()) return Fail(kNotFound, ErrorKind::kNotFound);
    auto v = k->find(value);
    if (v == k->end()) return Fail(kNotFound, ErrorKind::kNotFound);
    // This error has no not-found kind, so callers can tell a value of the wrong type from an
    // absent one.
    if (!v->is_string()) return Fail("The data type of the value is not a string.");
    return v->get<std::string>();
}

Status WriteRegistryString(Hive hive, const std::string& key, const std::string& value,
                           const std::string& text) {
    if (hive == Hive::kLocalMachine) return Fail("Access is denied.", ErrorKind::kPermission);
    TARNHOLT_ASSIGN_OR_RETURN(auto path, UserHivePath());
    auto hive_json = LoadUserHive(path);
    // Indexing creates a missing key as null, so this one test covers both a new key and one of
    // the wrong type.
    if (!hive_json[key].is_object()) hive_json[key] = nlohmann::json::object();
    hive_json[key][value] = text;
    // Mode 0600 limits the file to its owner.
    return WriteFileAtomic(path, hive_json.dump(1, '\t'), 0600);
}

}  // namespace tarnholt::platform
