// The demo clients as an operator would lay them out for "tarnholt-tool
// publish": launch recipes, libraries, the demo game's source, a long config
// file (it gets a zlib variant), archives of every kind the launcher handles
// (a folder packed with listed members, a recipe-driven natives archive, the
// version assets, a zip kept as it is), a runtime for this platform whose
// bin/java starts the demo game, and for one client a file of several
// megabytes that the network serves slowly.
#pragma once

#include <cstdint>
#include <filesystem>

#include "base/error.h"

namespace tarnholt::devnet {

// The large file and the speed it goes out at.
inline constexpr const char* kSlowFilePath = "vale/resources/landscape.pak";
inline constexpr int64_t kSlowFileSize = 8 * 1024 * 1024;
inline constexpr int64_t kSlowFileRate = 2'000'000;  // bytes per second

// Writes the source folder (publish.json, client, version and platform
// folders) into `folder`, which is emptied first.
Status WriteDemoSource(const std::filesystem::path& folder);

}  // namespace tarnholt::devnet
