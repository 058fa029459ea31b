/*
 * Turns raw version facts into the names people know, without asking the system itself, so the
 * same input gives the same answer on any platform. Callers supply the os-release text or the
 * Windows version numbers.
 */
#include "platform/host.h"

#include <map>

namespace tarnholt::platform {
namespace {

// One os-release value: double quotes with shell escapes, single quotes
// literal, or a bare word.
std::string Unquote(std::string_view value) {
    std::string out;
    if (value.empty()) return out;
    const char quote = value.front();
    if (quote != '"' && quote != '\'') return std::string(value);
    // Stops at the closing quote and drops what follows; without one, the rest of the value is
    // taken. Within double quotes a backslash is skipped and the next character kept, so "a\"b"
    // yields a"b.
    for (size_t i = 1; i < value.size() && value[i] != quote; ++i) {
        if (quote == '"' && value[i] == '\\' && i + 1 < value.size()) ++i;
        out += value[i];
    }
    return out;
}

}  // namespace

std::string OsReleaseName(std::string_view os_release) {
    std::map<std::string, std::string, std::less<>> fields;
    while (!os_release.empty()) {
        const size_t end = os_release.find('\n');
        std::string_view line = os_release.substr(0, end);
        // The last line may lack a newline; end is then npos, and npos + 1 would wrap to 0 and
        // loop for ever.
        os_release.remove_prefix(end == std::string_view::npos ? os_release.size() : end + 1);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
        const size_t eq = line.find('=');
        if (line.empty() || line.front() == '#' || eq == std::string_view::npos) continue;
        // A key given twice keeps its last value.
        fields[std::string(line.substr(0, eq))] = Unquote(line.substr(eq + 1));
    }
    auto field = [&fields](std::string_view key) {
        auto it = fields.find(key);
        return it == fields.end() ? std::string() : it->second;
    };
    if (std::string pretty = field("PRETTY_NAME"); !pretty.empty()) return pretty;
    std::string name = field("NAME");
    if (std::string version = field("VERSION_ID"); !name.empty() && !version.empty())
        name += " " + version;
    return name.empty() ? "unknown" : name;
}

std::string WindowsVersionLabel(uint32_t major, uint32_t minor, uint32_t build) {
    if (major == 6 && minor == 1) return "7";
    if (major == 6 && minor == 2) return "8";
    if (major == 6 && minor == 3) return "8.1";
    // Windows 11 still reports version 10.0, so the build number has to tell them apart.
    if (major == 10 && minor == 0) return build >= 22000 ? "11" : "10";
    return "unknown";
}

}  // namespace tarnholt::platform
