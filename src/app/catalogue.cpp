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

// All or nothing: one failed address fails the whole catalogue, even if the others loaded.
Result<Catalogue> App::FetchCatalogue() {
    std::vector<std::string> urls;
    {
        // The addresses are copied so that the lock is not held during the requests. The
        // configuration is read directly because ConfigSnapshot would lock the same mutex again.
        std::lock_guard lock(mu_);
        // Extra addresses from the configuration do not help here: without any client address the
        // load fails.
        if (client_urls_.empty()) return Fail("no client urls");
        urls = client_urls_;
        urls.insert(urls.end(), config_.extra_clients.begin(), config_.extra_clients.end());
    }

    std::mutex results_mu;
    // Keyed by address, so the order in which fetches finish does not matter. An address listed
    // twice is fetched twice and its entries appear twice.
    std::map<std::string, Catalogue> lists;
    std::optional<Error> first_error;
    // One address's fault, thrown or returned, is that address's failure and
    // never the end of the program.
    auto fetch = [&](const std::string& url) {
        // An exception leaving a thread's function would terminate the process, so it becomes an
        // error here.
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
        // Locked only once the request is over, so fetches do not wait for each other. The error
        // kept is the first to arrive, not the first in address order.
        std::lock_guard lock(results_mu);
        if (got)
            lists[url] = std::move(*got);
        else if (!first_error)
            first_error = got.error();
    };
    std::vector<std::thread> fetches;
    // Growing the vector can then no longer throw while threads are running; destroying a joinable
    // thread ends the program.
    fetches.reserve(urls.size());
    for (const auto& url : urls) {
        try {
            fetches.emplace_back(fetch, url);
        } catch (const std::system_error&) {
            fetch(url);  // no thread to be had: this one waits its turn
        }
    }
    // After the joins no thread touches the shared results, so they are read below without the
    // lock.
    for (auto& fetch : fetches) fetch.join();
    if (first_error) {
        TLOG("client list load error: {}", *first_error);
        return Fail(*first_error);
    }

    Catalogue catalogue;
    for (const auto& url : urls) {
        const auto& list = lists[url];
        catalogue.insert(catalogue.end(), list.begin(), list.end());
    }
    for (auto& entry : catalogue) {
        if (entry.recommended_memory == 0) entry.recommended_memory = kDefaultRecommendedMemory;
        if (entry.list_image.empty()) entry.list_image = entry.background;
    }
    return catalogue;
}

// With duplicate ids the first entry in address order wins.
Result<model::Client> App::FindClient(const std::string& id) {
    auto catalogue = client_list_->Value();
    if (!catalogue) return Fail("no client list");
    for (const auto& entry : *catalogue)
        if (entry.id == id) return entry;
    return Fail(fmt::format("no client {}", id));
}

Result<model::ClientListResponse> App::LoadClientList() {
    if (build::IsDevBuild()) client_list_->Reset();
    auto catalogue = client_list_->Value();
    if (!catalogue) {
        // Drops the failed load so that the next call can try again.
        client_list_->Reset();
        return Fail(catalogue.error());
    }
    if (catalogue->empty()) return Fail("client list is empty");
    std::string last_client = ConfigSnapshot().last_client;
    // A remembered client that has left the catalogue yields an empty selection, not an error.
    std::string selected = FindClient(last_client) ? last_client : "";
    return model::ClientListResponse{selected, *catalogue};
}

}  // namespace tarnholt::app
