/*
 * Splits the wide command line afresh on each call and converts every word to UTF-8. One function
 * drops the first word and the other keeps only that one, so the two agree on where the program
 * name ends.
 */
#include <windows.h>

#include <shellapi.h>

#include "platform/process_arguments.h"
#include "platform/utf16_win.h"

namespace tarnholt::platform {
namespace {

// The wide command line split by the system's rules, the ones
// WindowsCommandLine quotes for.
std::vector<std::string> WideArguments() {
    int count = 0;
    // The array and its strings are one allocation, so a single LocalFree releases them all.
    wchar_t** words = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (!words) return {};
    std::vector<std::string> out;
    out.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) out.push_back(Utf8(words[i]));
    ::LocalFree(words);
    return out;
}

}  // namespace

std::vector<std::string> ProcessArguments(int, char**) {
    std::vector<std::string> words = WideArguments();
    if (words.empty()) return {};
    words.erase(words.begin());
    return words;
}

std::string ProgramPath(int, char**) {
    std::vector<std::string> words = WideArguments();
    return words.empty() ? "" : words.front();
}

}  // namespace tarnholt::platform
