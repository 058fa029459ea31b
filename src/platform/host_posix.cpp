/*
 * Reads the distribution's name from os-release and the memory size from sysinfo, keeping both in
 * function-local statics.
 */
#include <sys/sysinfo.h>

#include <atomic>
#include <fstream>
#include <sstream>

#include "platform/host.h"

namespace tarnholt::platform {

// Not a Windows system: the version label the network knows is "unknown".
std::pair<std::string, std::string> OsNameVersion() {
    return {"Linux", "unknown"};
}

std::string OsLogVersion() {
    static const std::string kName = [] {
        // The first file that opens decides, even if it names nothing; the second is a fallback
        // for a missing or unreadable first.
        for (const char* path : {"/etc/os-release", "/usr/lib/os-release"}) {
            std::ifstream file(path, std::ios::binary);
            if (!file) continue;
            std::ostringstream text;
            text << file.rdbuf();
            return OsReleaseName(text.str());
        }
        return std::string("unknown");
    }();
    return kName;
}

int64_t TotalMemoryMb() {
    static std::atomic<uint64_t> cached_bytes{0};
    uint64_t total = cached_bytes.load();
    if (total == 0) {
        struct sysinfo info {};
        // totalram counts units of mem_unit bytes; it is widened first so the product is computed
        // in 64 bits.
        if (::sysinfo(&info) == 0) total = uint64_t(info.totalram) * info.mem_unit;
        cached_bytes.store(total);  // a 0 is asked again next time
    }
    return int64_t(total >> 20);
}

}  // namespace tarnholt::platform
