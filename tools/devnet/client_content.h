// The demo clients' files on the delivery service: launch recipe, libraries,
// the demo game's source, a config file with a zlib variant, archives of
// every kind the launcher handles (listed members, recipe-driven extraction,
// version assets), a shared runtime whose bin/java starts the demo game, and
// for one client a file of several megabytes served slowly.
#pragma once

#include <map>
#include <string>

#include "base/error.h"
#include "content_store.h"
#include "model/cdn.h"

namespace tarnholt::devnet {

// The large file and the speed it goes out at.
inline constexpr const char* kSlowFilePath = "vale/resources/landscape.pak";
inline constexpr int64_t kSlowFileSize = 8 * 1024 * 1024;
inline constexpr int64_t kSlowFileRate = 2'000'000;  // bytes per second

// Publishes every file; gives each client's file-list document by client name.
Result<std::map<std::string, model::ClientCdnResponse>> PublishDemoClients(ContentStore& store);

}  // namespace tarnholt::devnet
