#include <sys/sysinfo.h>

#include <atomic>

#include "platform/host.h"

namespace tarnholt::platform {

// Not a Windows system: the version label the network knows is "unknown".
std::pair<std::string, std::string> OsNameVersion() { return {"Linux", "unknown"}; }

int64_t TotalMemoryMb() {
    static std::atomic<uint64_t> cachedBytes{0};
    uint64_t total = cachedBytes.load();
    if (total == 0) {
        struct sysinfo info {};
        if (::sysinfo(&info) == 0) total = uint64_t(info.totalram) * info.mem_unit;
        cachedBytes.store(total);  // a 0 is asked again next time
    }
    return int64_t(total >> 20);
}

}  // namespace tarnholt::platform
