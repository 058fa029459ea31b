// One configured error reporter: the parsed DSN, the integrations and the
// sender. The process-wide instance lives in report.cpp.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/error.h"
#include "report/debug_log.h"
#include "report/dsn.h"
#include "report/integration.h"
#include "report/report.h"
#include "report/scope.h"
#include "report/sender.h"

namespace tarnholt::report {

class Reporter {
public:
    // `options.Dsn` must not be empty.
    static Result<std::shared_ptr<Reporter>> Create(const Options& options);

    std::string Capture(const Error& err, const Scope& scope);
    bool Flush(std::chrono::nanoseconds timeout) { return sender_->Flush(timeout); }
    void Close() { sender_->Close(); }

    Reporter(ParsedDsn dsn, const Options& options, std::vector<Integration> integrations);

private:
    void Send(const ContextPtr& ctx, const QueuedEnvelope& envelope) const;
    Result<std::string> Encode(const Event& event, const Scope& scope) const;

    const ParsedDsn dsn_;
    const DebugLog log_;
    const std::string server_name_;
    const std::string release_;
    const std::string environment_;
    const std::vector<Integration> integrations_;
    std::unique_ptr<Sender> sender_;  // last: its thread uses the members above
};

}  // namespace tarnholt::report
