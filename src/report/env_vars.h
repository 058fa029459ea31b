// The process environment as name/value pairs (UTF-8), for integrations that
// take settings from variables whose names share a prefix.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace tarnholt::report {

std::vector<std::pair<std::string, std::string>> EnvironmentVariables();

}  // namespace tarnholt::report
