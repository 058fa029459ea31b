// The content delivery service's documents: a file list per client at
// /3/client/NAME and the launcher document at /3/launcher, over the files
// of the content store.
#pragma once

#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "base/error.h"
#include "content_store.h"

namespace httplib {
class Server;
}

namespace tarnholt::devnet {

class DeliveryService {
  public:
    explicit DeliveryService(ContentStore& store) : store_(store) {}

    // The demo clients' files and documents.
    Status PublishClients();
    // The launcher entry for this platform. Without an update on offer its
    // MD5 is that of `launcher`, the program the launcher runs as, so its
    // check finds nothing; with one, a copy with a few bytes more is
    // offered. Without `launcher` the document has no entry.
    Status PublishLauncher(const std::optional<std::filesystem::path>& launcher, bool offerUpdate);

    void Routes(httplib::Server& server, const std::string& prefix);

  private:
    ContentStore& store_;
    std::mutex mu_;
    std::map<std::string, std::string> documents_;  // client name -> JSON
    std::string launcherDocument_ = "[]";
};

}  // namespace tarnholt::devnet
