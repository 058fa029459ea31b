/*
 * Puts the demo services behind one httplib server and controls its life. Listen binds the port
 * and settles the base address, Prepare builds the services from that address and registers their
 * routes, Run blocks serving requests, and Stop makes Run return from another thread. Listen must
 * come before Prepare, because the services receive the addresses when they are constructed.
 */
#include "devnet.h"

#include <fmt/format.h>
#include <httplib.h>

#include <cstdio>

#include "accounts.h"
#include "catalogue.h"
#include "delivery.h"
#include "image_service.h"
#include "pages.h"
#include "paste_service.h"
#include "report_inbox.h"

namespace tarnholt::devnet {
namespace {

// The launcher fetches up to four files at once next to its other requests,
// and a slow transfer holds its worker for seconds.
constexpr size_t kWorkers = 16;

}  // namespace

Devnet::Devnet() : server_(std::make_unique<httplib::Server>()) {
    // The server calls this when it starts to listen and deletes the pool itself, hence the bare
    // new.
    server_->new_task_queue = [] { return new httplib::ThreadPool(kWorkers); };
    // Idle kept-alive connections would hold the stop back for this long.
    server_->set_keep_alive_timeout(2);
    server_->set_logger([](const httplib::Request& req, const httplib::Response& res) {
        std::fprintf(stderr, "devnet: %s %s %d\n", req.method.c_str(), req.path.c_str(),
                     res.status);
    });
}

Devnet::~Devnet() = default;

Result<int> Devnet::Listen(const std::string& address) {
    const auto colon = address.rfind(':');
    if (colon == std::string::npos)
        return Fail(fmt::format("listen address {} has no port", address));
    const std::string host = address.substr(0, colon);
    if (host != "127.0.0.1" && host != "localhost")
        return Fail(fmt::format("listen address {} is not on loopback (use 127.0.0.1)", address));
    // Stays -1 for every kind of bad text: stoi throws on empty or overflowing input, and "80x"
    // parses as 80 but uses only two of three characters.
    int port = -1;
    try {
        size_t used = 0;
        const std::string text = address.substr(colon + 1);
        port = std::stoi(text, &used);
        if (used != text.size()) port = -1;
    } catch (const std::exception&) {
    }
    if (port < 0 || port > 65535)
        return Fail(fmt::format("listen address {} has no valid port", address));
    // Both branches leave -1 on failure, and port 0 is replaced by the one the system picked, so
    // the base address below holds a real port.
    if (port == 0)
        port = server_->bind_to_any_port("127.0.0.1");
    else if (!server_->bind_to_port("127.0.0.1", port))
        port = -1;
    if (port <= 0) return Fail(fmt::format("cannot listen on {}", address));
    addresses_.base = fmt::format("http://127.0.0.1:{}", port);
    return port;
}

Status Devnet::Prepare(const DevnetOptions& options) {
    // The order follows the constructor arguments: the catalogue is given the image service, and
    // the account service takes its document URLs from the catalogue.
    images_ = std::make_unique<ImageService>(addresses_);
    catalogue_ = std::make_unique<CatalogueService>(addresses_, *images_);
    accounts_ = std::make_unique<AccountService>(catalogue_->DocumentUrls());
    delivery_ = std::make_unique<DeliveryService>(options.data, addresses_.At(kCdnPrefix));
    pastes_ = std::make_unique<PasteService>(options.data / "pastes");
    reports_ = std::make_unique<ReportInbox>(options.data / "reports");

    // A failed publish returns here, before a single route is registered.
    TARNHOLT_RETURN_IF_ERROR(delivery_->Publish(options.launcher, options.offer_update));

    httplib::Server& s = *server_;
    accounts_->Routes(s, kAccountPrefix, kSessionPrefix);
    catalogue_->Routes(s);
    delivery_->Routes(s, kCdnPrefix);
    images_->Routes(s);
    pastes_->Routes(s, kPastePrefix);
    reports_->Routes(s, kReportPrefix);
    // The launcher's start-up statistics: counted nowhere, answered well.
    s.Get(std::string(kLauncherSitePrefix) + "/launcher2_log.php",
          [](const httplib::Request&, httplib::Response& res) {
              res.set_content("ok\n", "text/plain");
          });
    PageRoutes(s, addresses_);
    return {};
}

void Devnet::Run() {
    // Serves on the socket that Listen has already bound.
    server_->listen_after_bind();
}

bool Devnet::Running() const {
    return server_->is_running();
}

void Devnet::Stop() {
    // Null when Prepare has not run. Transfers end first because the server waits for its busy
    // workers before Run can return.
    if (delivery_) delivery_->Stop();
    server_->stop();
}

}  // namespace tarnholt::devnet
