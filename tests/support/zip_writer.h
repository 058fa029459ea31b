// Small ZIP archives for tests, written with libzip.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace tarnholt::testing {

// Members in order; a name ending in "/" is a folder.
std::string MakeZip(const std::vector<std::pair<std::string, std::string>>& members);

}  // namespace tarnholt::testing
