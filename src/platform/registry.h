// The two registry helpers the machine identifier needs. Outside Windows a
// small per-user key-value file plays the user hive, and the machine's own
// identifier (/etc/machine-id) answers for the Cryptography key.
#pragma once

#include <string>

#include "base/error.h"

namespace tarnholt::platform {

enum class Hive { kLocalMachine, kCurrentUser };

inline constexpr const char* kCryptographyKey = "SOFTWARE\\Microsoft\\Cryptography";
inline constexpr const char* kTarnholtKey = "Software\\Tarnholt";

Result<std::string> ReadRegistryString(Hive hive, const std::string& key, const std::string& value);
Status WriteRegistryString(Hive hive, const std::string& key, const std::string& value,
                           const std::string& text);

}  // namespace tarnholt::platform
