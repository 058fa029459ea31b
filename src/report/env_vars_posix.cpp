/*
 * Walks the null-terminated environ array and splits each entry at its first '='.
 */
#include <cstring>

#include "report/env_vars.h"

extern char** environ;

namespace tarnholt::report {

std::vector<std::pair<std::string, std::string>> EnvironmentVariables() {
    std::vector<std::pair<std::string, std::string>> vars;
    for (char** entry = environ; entry && *entry; ++entry) {
        const char* eq = std::strchr(*entry, '=');
        // Skips entries without '=' or with an empty name; "A=b=c" gives "A" and "b=c".
        if (!eq || eq == *entry) continue;
        vars.emplace_back(std::string(*entry, std::size_t(eq - *entry)), std::string(eq + 1));
    }
    return vars;
}

}  // namespace tarnholt::report
