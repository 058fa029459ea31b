#include "platform/host.h"

namespace tarnholt::platform {

std::string WindowsVersionLabel(uint32_t major, uint32_t minor, uint32_t build) {
    if (major == 6 && minor == 1) return "7";
    if (major == 6 && minor == 2) return "8";
    if (major == 6 && minor == 3) return "8.1";
    if (major == 10 && minor == 0) return build >= 22000 ? "11" : "10";
    return "unknown";
}

}  // namespace tarnholt::platform
