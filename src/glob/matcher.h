// The matching engine behind Match and ListFiles.
#pragma once

#include <string_view>

namespace tarnholt::glob {

enum class MatchMode {
    // Match: a path that runs out where the pattern goes on with "/**",
    // "**/" or "/**/" still matches, since it may name the directory itself.
    kPath,
    // ListFiles: the path names a file, so only the pattern's own end, "*"
    // or "**" (braces expanded) may be left when it runs out.
    kFile,
};

// `pattern` must have passed ValidatePattern.
bool MatchValidated(std::string_view pattern, std::string_view path, MatchMode mode);

}  // namespace tarnholt::glob
