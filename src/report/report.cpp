/*
 * Keeps the process-wide reporter and scope behind one mutex and forwards captures and flushes to
 * the reporter. Those calls copy the shared pointer under the lock and work on the copy without
 * it. A reporter that is replaced meanwhile thus lives on until its last caller lets go.
 */
#include "report/report.h"

#include <memory>
#include <mutex>
#include <utility>

#include "report/debug_log.h"
#include "report/reporter.h"

namespace tarnholt::report {
namespace {

struct Global {
    std::mutex mu;
    std::shared_ptr<Reporter> reporter;  // null: reporting disabled
    Scope scope;
};

// Never destroyed: reports may be captured from static destructors, and the
// sender thread must not be joined during exit.
Global& Shared() {
    static auto* g = new Global();
    return *g;
}

std::shared_ptr<Reporter> CurrentReporter() {
    std::lock_guard lock(Shared().mu);
    return Shared().reporter;
}

}  // namespace

Status Init(Options options) {
    // Comes first, so that the failing returns below leave no old reporter installed.
    Close();
    if (options.dsn.empty()) {
        DebugLog(options.debug).Printf("No DSN: error reporting is disabled");
        return {};
    }
    TARNHOLT_ASSIGN_OR_RETURN(auto reporter, Reporter::Create(options));
    std::lock_guard lock(Shared().mu);
    Shared().reporter = std::move(reporter);
    return {};
}

void Close() {
    std::shared_ptr<Reporter> old;
    {
        std::lock_guard lock(Shared().mu);
        old = std::move(Shared().reporter);
    }
    // Runs after the lock is released, so captures and scope calls on other threads need not wait
    // for it.
    if (old) old->Close();
}

std::string CaptureException(const Error& err, const Scope& scope) {
    auto reporter = CurrentReporter();
    return reporter ? reporter->Capture(err, scope) : "";
}

bool Flush(std::chrono::milliseconds timeout) {
    auto reporter = CurrentReporter();
    return !reporter || reporter->Flush(timeout);
}

Scope CurrentScope() {
    std::lock_guard lock(Shared().mu);
    return Shared().scope;
}

void ConfigureScope(const std::function<void(Scope&)>& edit) {
    // Held from the copy to the write-back, so that two edits at once cannot lose each other's
    // changes.
    std::lock_guard lock(Shared().mu);
    Scope edited = Shared().scope;
    try {
        edit(edited);
    } catch (...) {
        return;  // an edit that fails half-way is not applied
    }
    Shared().scope = std::move(edited);
}

}  // namespace tarnholt::report
