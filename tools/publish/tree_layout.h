// Where things lie in a published tree, relative to its root (the delivery
// service's base address):
//
//   3/client/NAME                   one client's file list with every platform's
//                                   files under "arch_files": what any static
//                                   server answers to /3/client/NAME?arch=...
//   3/client-arch/OS-ARCH/NAME      the same list for one platform only; a
//                                   rewrite rule serves it for ?arch=OS-ARCH
//   3/launcher                      the launcher document
//   files/ab/abcdef...              every file by the MD5 of its bytes (variants
//                                   and archive members too); never changes
//   nginx.conf.example              a server block with the rewrite rule
//   .publish-cache.json             what the next publish need not compute again
#pragma once

#include <string>
#include <string_view>

namespace tarnholt::publish {

inline constexpr std::string_view kLauncherDocumentPath = "3/launcher";
inline constexpr std::string_view kNginxExamplePath = "nginx.conf.example";
inline constexpr std::string_view kCachePath = ".publish-cache.json";

inline std::string ClientDocumentPath(std::string_view client) {
    return "3/client/" + std::string(client);
}

inline std::string PlatformDocumentPath(std::string_view client, std::string_view platform_key) {
    return "3/client-arch/" + std::string(platform_key) + "/" + std::string(client);
}

// `md5` is 32 lower-case hex digits.
inline std::string ContentPath(std::string_view md5) {
    return "files/" + std::string(md5.substr(0, 2)) + "/" + std::string(md5);
}

// True for an "arch" query value a rewrite may put into a path: two words of
// lower-case letters and digits joined by one "-".
inline bool IsPlatformWord(std::string_view value) {
    const auto dash = value.find('-');
    if (dash == std::string_view::npos || dash == 0 || dash + 1 == value.size()) return false;
    for (size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (i == dash) continue;
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
    }
    return true;
}

}  // namespace tarnholt::publish
