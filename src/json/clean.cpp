/*
 * Copies the text in one pass from left to right. String literals go across whole, so slashes and
 * commas inside them are left alone, comments become blanks, and a comma is dropped only after a
 * look ahead finds a closing bracket.
 */
#include "json/clean.h"

#include <algorithm>

namespace tarnholt::json {

std::string StripCommentsAndTrailingCommas(std::string_view text) {
    const std::size_t n = text.size();
    auto is_comment = [&](std::size_t k) {
        return k + 1 < n && text[k] == '/' && (text[k + 1] == '/' || text[k + 1] == '*');
    };
    // One past the comment starting at k; a line comment leaves its line break.
    auto comment_end = [&](std::size_t k) {
        std::size_t end =
            text[k + 1] == '/' ? text.find_first_of("\r\n", k + 2) : text.find("*/", k + 2);
        if (end == std::string_view::npos) return n;
        return text[k + 1] == '/' ? end : end + 2;
    };
    auto is_space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };

    std::string out;
    out.reserve(n);
    std::size_t i = 0;
    while (i < n) {
        char c = text[i];
        if (c == '"') {
            std::size_t end = i + 1;
            while (end < n && text[end] != '"') end += text[end] == '\\' ? 2 : 1;
            end = std::min(end + 1, n);
            out.append(text.substr(i, end - i));
            i = end;
            continue;
        }
        if (is_comment(i)) {
            std::size_t end = comment_end(i);
            for (; i < end; ++i) out += text[i] == '\n' || text[i] == '\r' ? text[i] : ' ';
            continue;
        }
        if (c == ',') {
            // Only k looks ahead; i stays put, so comments after the comma are still blanked by
            // the branch above.
            std::size_t k = i + 1;
            for (;;) {
                while (k < n && is_space(text[k])) ++k;
                if (!is_comment(k)) break;
                k = comment_end(k);
            }
            if (k < n && (text[k] == ']' || text[k] == '}')) {
                ++i;
                continue;
            }
        }
        out += c;
        ++i;
    }
    return out;
}

}  // namespace tarnholt::json
