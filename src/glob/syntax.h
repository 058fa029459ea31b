// Where the parts of a pattern begin and end. A class is opaque to the brace
// scans: "{[,}],x}" has the alternatives "[,}]" and "x".
#pragma once

#include <cstddef>
#include <string_view>

namespace tarnholt::glob {

inline constexpr std::size_t kNotFound = std::string_view::npos;

// Index just past the "]" closing the class opened at p[open], or kNotFound
// when the class is empty ("[]", "[!]") or never closes.
std::size_t ClassEnd(std::string_view p, std::size_t open);

// Index of the "}" closing the group opened at p[open], or kNotFound.
std::size_t GroupEnd(std::string_view p, std::size_t open);

// Index of the "," ending the alternative that starts at p[from], or `close`
// (the group's "}") for the last alternative.
std::size_t AlternativeEnd(std::string_view p, std::size_t from, std::size_t close);

}  // namespace tarnholt::glob
