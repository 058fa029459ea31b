#include "report/debug_log.h"

#include <cstdio>
#include <string>

#include "base/time.h"
#include "platform/local_time.h"

namespace tarnholt::report {

void DebugLog::Write(std::string_view message) noexcept {
    try {
        CivilTime t = ToCivil(platform::LocalNow());
        std::string line = fmt::format("[Sentry] {:04}/{:02}/{:02} {:02}:{:02}:{:02} {}\n", t.year,
                                       t.month, t.day, t.hour, t.minute, t.second, message);
        // One write per line, so lines from the sender thread never interleave.
        std::fwrite(line.data(), 1, line.size(), stderr);
        std::fflush(stderr);
    } catch (...) {
    }
}

}  // namespace tarnholt::report
