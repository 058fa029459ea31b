// A folder's entries in name order: what is published must not depend on the
// order the file system happens to list them in.
#pragma once

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

#include "base/error.h"
#include "base/path.h"

namespace tarnholt::publish {

inline Result<std::vector<std::filesystem::path>> SortedListing(
    const std::filesystem::path& folder) {
    std::error_code ec;
    std::vector<std::filesystem::path> children;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
         it.increment(ec))
        children.push_back(it->path());
    if (ec) return Fail(Errorf("cannot list {}: {}", PathToUtf8(folder), ec.message()));
    std::sort(children.begin(), children.end());
    return children;
}

}  // namespace tarnholt::publish
