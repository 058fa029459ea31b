// Small ZIP archives for tests, written with libzip.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace tarnholt::testing {

// Members in order; a name ending in "/" is a folder. `modes` gives Unix
// permission bits to the members it names (an executable runtime, say).
std::string MakeZip(const std::vector<std::pair<std::string, std::string>>& members,
                    const std::map<std::string, unsigned>& modes = {});

}  // namespace tarnholt::testing
