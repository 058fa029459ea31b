#include <windows.h>

#include "report/env_vars.h"

namespace tarnholt::report {
namespace {

std::string Utf8(const wchar_t* text, int length) {
    if (length <= 0) return {};
    int size = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    std::string out(size > 0 ? size : 0, '\0');
    if (size > 0) WideCharToMultiByte(CP_UTF8, 0, text, length, out.data(), size, nullptr, nullptr);
    return out;
}

}  // namespace

std::vector<std::pair<std::string, std::string>> EnvironmentVariables() {
    std::vector<std::pair<std::string, std::string>> vars;
    wchar_t* block = GetEnvironmentStringsW();
    if (!block) return vars;
    // Entries end with a NUL, the block with an empty entry; entries that
    // start with '=' are the shell's per-drive folders, not variables.
    for (const wchar_t* entry = block; *entry; entry += wcslen(entry) + 1) {
        const wchar_t* eq = wcschr(entry + 1, L'=');
        if (entry[0] == L'=' || !eq) continue;
        vars.emplace_back(Utf8(entry, int(eq - entry)), Utf8(eq + 1, int(wcslen(eq + 1))));
    }
    FreeEnvironmentStringsW(block);
    return vars;
}

}  // namespace tarnholt::report
