// The demo network: one HTTP server on loopback playing every outside
// service the launcher talks to, with the demo data published into a data
// folder.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "addresses.h"
#include "base/error.h"

namespace httplib {
class Server;
}

namespace tarnholt::devnet {

class AccountService;
class CatalogueService;
class DeliveryService;
class ImageService;
class PasteService;
class ReportInbox;

struct DevnetOptions {
    std::filesystem::path data;  // an existing folder
    bool offer_update = false;
    std::optional<std::filesystem::path> launcher;
};

class Devnet {
public:
    Devnet();
    ~Devnet();
    Devnet(const Devnet&) = delete;
    Devnet& operator=(const Devnet&) = delete;

    // Binds "127.0.0.1:PORT" (or "localhost:PORT"; port 0 picks a free one)
    // and gives the port. Nothing else than loopback is accepted.
    Result<int> Listen(const std::string& address);
    // Publishes the demo data and sets up every service; after Listen.
    Status Prepare(const DevnetOptions& options);
    const Addresses& GetAddresses() const { return addresses_; }

    // Serves until Stop.
    void Run();
    bool Running() const;
    // Safe from any thread once Running; ends transfers under way.
    void Stop();

private:
    std::unique_ptr<httplib::Server> server_;
    Addresses addresses_;
    std::unique_ptr<ImageService> images_;
    std::unique_ptr<CatalogueService> catalogue_;
    std::unique_ptr<AccountService> accounts_;
    std::unique_ptr<DeliveryService> delivery_;
    std::unique_ptr<PasteService> pastes_;
    std::unique_ptr<ReportInbox> reports_;
};

}  // namespace tarnholt::devnet
