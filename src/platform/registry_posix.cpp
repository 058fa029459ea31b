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

Result<std::string> readMachineId() {
    std::ifstream in(kMachineIdFile);
    if (!in)
        return Fail(fmt::format("open {}: cannot read the file", kMachineIdFile),
                    ErrorKind::NotFound);
    std::string id;
    std::getline(in, id);
    while (!id.empty() && (id.back() == ' ' || id.back() == '\r')) id.pop_back();
    return id;
}

Result<std::string> userHivePath() {
    auto dir = UserConfigDir();
    if (!dir) return Fail(dir.error());
    return *dir + "/" + kUserHiveFile;
}

// An unreadable hive file counts as empty: it is rewritten whole on the next write.
nlohmann::json loadUserHive(const std::string& path) {
    std::ifstream in(PathFromUtf8(path), std::ios::binary);
    if (!in) return nlohmann::json::object();
    std::stringstream text;
    text << in.rdbuf();
    auto hive = nlohmann::json::parse(text.str(), nullptr, /*allow_exceptions=*/false);
    return hive.is_object() ? hive : nlohmann::json::object();
}

}  // namespace

Result<std::string> readRegistryString(Hive hive, const std::string& key,
                                       const std::string& value) {
    if (hive == Hive::LocalMachine) {
        if (key == kCryptographyKey && value == "MachineGuid") return readMachineId();
        return Fail(kNotFound, ErrorKind::NotFound);
    }
    auto path = userHivePath();
    if (!path) return Fail(path.error());
    auto hiveJson = loadUserHive(*path);
    auto k = hiveJson.find(key);
    if (k == hiveJson.end() || !k->is_object()) return Fail(kNotFound, ErrorKind::NotFound);
    auto v = k->find(value);
    if (v == k->end()) return Fail(kNotFound, ErrorKind::NotFound);
    if (!v->is_string()) return Fail("The data type of the value is not a string.");
    return v->get<std::string>();
}

Status writeRegistryString(Hive hive, const std::string& key, const std::string& value,
                           const std::string& text) {
    if (hive == Hive::LocalMachine) return Fail("Access is denied.", ErrorKind::Permission);
    auto path = userHivePath();
    if (!path) return Fail(path.error());
    auto hiveJson = loadUserHive(*path);
    if (!hiveJson[key].is_object()) hiveJson[key] = nlohmann::json::object();
    hiveJson[key][value] = text;
    return WriteFileAtomic(*path, hiveJson.dump(1, '\t'), 0600);
}

}  // namespace tarnholt::platform
