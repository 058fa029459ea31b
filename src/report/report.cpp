#include "report/report.h"

#include <memory>
#include <mutex>
#include <utility>

#include "report/client.h"
#include "report/debug_log.h"

namespace tarnholt::report {
namespace {

struct Global {
    std::mutex mu;
    std::shared_ptr<Client> client;  // null: reporting disabled
    Scope scope;
};

// Never destroyed: reports may be captured from static destructors, and the
// sender thread must not be joined during exit.
Global& global() {
    static auto* g = new Global();
    return *g;
}

std::shared_ptr<Client> currentClient() {
    std::lock_guard lock(global().mu);
    return global().client;
}

}  // namespace

Status Init(Options options) {
    Close();
    if (options.Dsn.empty()) {
        DebugLog(options.Debug).Printf("No DSN: error reporting is disabled");
        return {};
    }
    auto client = Client::Create(options);
    if (!client) return Fail(client.error());
    std::lock_guard lock(global().mu);
    global().client = std::move(*client);
    return {};
}

void Close() {
    std::shared_ptr<Client> old;
    {
        std::lock_guard lock(global().mu);
        old = std::move(global().client);
    }
    if (old) old->Close();
}

std::string CaptureException(const Error& err, const Scope& scope) {
    auto client = currentClient();
    return client ? client->Capture(err, scope) : "";
}

bool Flush(std::chrono::milliseconds timeout) {
    auto client = currentClient();
    return !client || client->Flush(timeout);
}

Scope CurrentScope() {
    std::lock_guard lock(global().mu);
    return global().scope;
}

void ConfigureScope(const std::function<void(Scope&)>& edit) {
    std::lock_guard lock(global().mu);
    Scope edited = global().scope;
    try {
        edit(edited);
    } catch (...) {
        return;  // an edit that fails half-way is not applied
    }
    global().scope = std::move(edited);
}

}  // namespace tarnholt::report
