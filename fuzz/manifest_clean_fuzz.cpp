// The comment and trailing-comma cleaner, then the JSON reader behind it: any
// bytes must come out as a value or an error, never a crash.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "json/clean.h"
#include "json/document.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::string cleaned = tarnholt::json::StripCommentsAndTrailingCommas(text);
    // Cleaning never adds bytes, and text without "/" or "," has nothing to clean.
    if (cleaned.size() > text.size()) __builtin_trap();
    if (text.find_first_of("/,") == std::string_view::npos && cleaned != text) __builtin_trap();
    (void)tarnholt::json::ParseDocument(cleaned);
    return 0;
}
