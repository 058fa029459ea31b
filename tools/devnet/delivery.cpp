#include "delivery.h"

#include <httplib.h>

#include "app/updater/updater.h"
#include "client_content.h"
#include "json/json.h"

namespace tarnholt::devnet {
namespace {

// Appended to the offered build: the executable still runs, its MD5 differs.
constexpr std::string_view kUpdateMark = "\n# tarnholt-devnet: offered update\n";

}  // namespace

Status DeliveryService::PublishClients() {
    auto documents = PublishDemoClients(store_);
    if (!documents) return Fail(documents.error());
    std::map<std::string, std::string> texts;
    for (const auto& [name, doc] : *documents) {
        auto text = json::Marshal(doc);
        if (!text) return Fail(text.error());
        texts[name] = std::move(*text);
    }
    std::lock_guard lock(mu_);
    documents_ = std::move(texts);
    return {};
}

Status DeliveryService::PublishLauncher(const std::optional<std::filesystem::path>& launcher,
                                        bool offerUpdate) {
    std::vector<model::CdnFile> entries;
    if (launcher) {
        auto file = store_.PublishCopy(updater::LauncherEntryPath(), *launcher,
                                       offerUpdate ? kUpdateMark : "");
        if (!file) return Fail(file.error());
        entries.push_back(std::move(*file));
    }
    auto text = json::Marshal(entries);
    if (!text) return Fail(text.error());
    std::lock_guard lock(mu_);
    launcherDocument_ = std::move(*text);
    return {};
}

void DeliveryService::Routes(httplib::Server& server, const std::string& prefix) {
    // The "arch" query is not needed: every platform's files are in each list.
    server.Get(prefix + "/3/client/([^/]+)",
               [this](const httplib::Request& req, httplib::Response& res) {
                   std::lock_guard lock(mu_);
                   auto it = documents_.find(req.matches[1]);
                   if (it == documents_.end()) {
                       res.status = 404;
                       return res.set_content(R"({"error":"no such client"})", "application/json");
                   }
                   res.set_content(it->second, "application/json");
               });
    server.Get(prefix + "/3/launcher", [this](const httplib::Request&, httplib::Response& res) {
        std::lock_guard lock(mu_);
        res.set_content(launcherDocument_, "application/json");
    });
    store_.Routes(server, prefix);
}

}  // namespace tarnholt::devnet
