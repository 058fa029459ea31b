// The client catalogue: documents fetched in parallel, concatenated in
// address order, kept behind a load-once holder.
#include <chrono>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>

#include "app/app.h"
#include "build/build_info.h"
#include "hreq/request.h"
#include "logger/logger.h"

namespace tarnholt::app {
namespace {

constexpr auto kDocumentTimeout = std::chrono::seconds(10);
constexpr int64_t kDefaultRecommendedMemory = 1024;

}  // namespace

Result<Catalogue> App::loadClientList() {
    std::vector<std::string> urls;
    {
        std::lock_guard lock(mu_);
        if (clientUrls_.empty()) return Fail("no client urls");
        urls = clientUrls_;
        urls.insert(urls.end(), config_.ExtraClients.begin(), config_.ExtraClients.end());
    }

    std::mutex resultsMu;
    std::map<std::string, Catalogue> lists;
    std::optional<Error> firstError;
    // One address's fault, thrown or returned, is that address's failure and
    // never the end of the program.
    auto fetch = [&](const std::string& url) {
        Result<Catalogue> got = [&]() -> Result<Catalogue> {
            try {
                auto req = hreq::Request::ReqTimeout(kDocumentTimeout);
                req.SetUrl(url);
                Catalogue list;
                auto fetched = req.DoJson(list);
                req.Release();
                if (!fetched) return Fail(fetched.error());
                return list;
            } catch (const std::exception& e) {
                return Fail(Error(e.what()));
            }
        }();
        std::lock_guard lock(resultsMu);
        if (got)
            lists[url] = std::move(*got);
        else if (!firstError)
            firstError = got.error();
    };
    std::vector<std::thread> fetches;
    fetches.reserve(urls.size());
    for (const auto& url : urls) {
        try {
            fetches.emplace_back(fetch, url);
        } catch (const std::system_error&) {
            fetch(url);  // no thread to be had: this one waits its turn
        }
    }
    for (auto& fetch : fetches) fetch.join();
    if (firstError) {
        TLOG("client list load error: {}", *firstError);
        return Fail(*firstError);
    }

    Catalogue catalogue;
    for (const auto& url : urls) {
        const auto& list = lists[url];
        catalogue.insert(catalogue.end(), list.begin(), list.end());
    }
    for (auto& entry : catalogue) {
        if (entry.RecommendedMemory == 0) entry.RecommendedMemory = kDefaultRecommendedMemory;
        if (entry.ListImage.empty()) entry.ListImage = entry.Background;
    }
    return catalogue;
}

Result<model::Client> App::findClient(const std::string& id) {
    auto catalogue = clientList_->Value();
    if (!catalogue) return Fail("no client list");
    for (const auto& entry : *catalogue)
        if (entry.Id == id) return entry;
    return Fail(fmt::format("no client {}", id));
}

Result<model::ClientListResponse> App::LoadClientList() {
    if (build::IsDevBuild()) clientList_->Reset();
    auto catalogue = clientList_->Value();
    if (!catalogue) {
        clientList_->Reset();
        return Fail(catalogue.error());
    }
    if (catalogue->empty()) return Fail("client list is empty");
    std::string lastClient = ConfigSnapshot().LastClient;
    std::string selected = findClient(lastClient) ? lastClient : "";
    return model::ClientListResponse{selected, *catalogue};
}

}  // namespace tarnholt::app
