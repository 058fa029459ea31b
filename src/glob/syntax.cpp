#include "glob/syntax.h"

#include <string>
#include <utility>

#include "glob/pattern.h"

namespace tarnholt::glob {

std::size_t ClassEnd(std::string_view p, std::size_t open) {
    std::size_t i = open + 1;
    if (i < p.size() && (p[i] == '^' || p[i] == '!')) ++i;
    if (i >= p.size() || p[i] == ']') return kNotFound;
    for (; i < p.size(); ++i) {
        if (p[i] == '\\') {
            ++i;
        } else if (p[i] == ']') {
            return i + 1;
        }
    }
    return kNotFound;
}

std::size_t GroupEnd(std::string_view p, std::size_t open) {
    int depth = 0;
    for (std::size_t i = open; i < p.size();) {
        const char c = p[i];
        if (c == '\\') {
            i += 2;
            continue;
        }
        if (c == '[') {
            const std::size_t end = ClassEnd(p, i);
            i = end == kNotFound ? i + 1 : end;
            continue;
        }
        if (c == '{') ++depth;
        if (c == '}' && --depth == 0) return i;
        ++i;
    }
    return kNotFound;
}

std::size_t AlternativeEnd(std::string_view p, std::size_t from, std::size_t close) {
    int depth = 0;
    for (std::size_t i = from; i < close;) {
        const char c = p[i];
        if (c == '\\') {
            i += 2;
            continue;
        }
        if (c == '[') {
            const std::size_t end = ClassEnd(p, i);
            i = end == kNotFound || end > close ? i + 1 : end;
            continue;
        }
        if (c == '{') ++depth;
        if (c == '}') --depth;
        if (c == ',' && depth == 0) return i;
        ++i;
    }
    return close;
}

bool ValidatePattern(std::string_view pattern) {
    int depth = 0;
    for (std::size_t i = 0; i < pattern.size();) {
        switch (pattern[i]) {
            case '\\':
                if (i + 1 >= pattern.size()) return false;
                i += 2;
                break;
            case '[':
                i = ClassEnd(pattern, i);
                if (i == kNotFound) return false;
                break;
            case '{':
                ++depth;
                ++i;
                break;
            case '}':
                // A stray "}" is rejected even though matching would read it literally.
                if (depth == 0) return false;
                --depth;
                ++i;
                break;
            default: ++i;
        }
    }
    return depth == 0;
}

std::pair<std::string, std::string> SplitPattern(std::string_view pattern) {
    std::size_t cut = kNotFound;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        if (c == '\\') {
            ++i;
        } else if (c == '/') {
            cut = i;
        } else if (c == '*' || c == '?' || c == '[' || c == '{') {
            break;
        }
    }
    // The base keeps its escapes: it is a piece of the pattern, not a path yet.
    if (cut == kNotFound) return {".", std::string(pattern)};
    if (cut == 0) return {"/", std::string(pattern.substr(1))};
    return {std::string(pattern.substr(0, cut)), std::string(pattern.substr(cut + 1))};
}

}  // namespace tarnholt::glob
