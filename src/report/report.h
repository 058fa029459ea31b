// Error reports to a Sentry-protocol server. Init once at start; capture
// anywhere; Flush before exit. Capturing never blocks on the network: events
// go to a bounded queue drained by one background sender.
//
//   report::Init({.Dsn = dsn, .Release = version, .Integrations =
//   report::LauncherIntegrationFilter}); auto scope = report::CurrentScope(); scope.SetTag("game",
//   id); scope.AddAttachment("client.log", logTail, "text/plain"); std::string id =
//   report::CaptureException(err, scope);
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "base/error.h"
#include "report/integration.h"
#include "report/scope.h"

namespace tarnholt::report {

inline constexpr const char* kSdkName = "tarnholt.report";
inline constexpr const char* kSdkVersion = "1.0.0";

struct Options {
    // "" disables reporting; the value comes from the build settings.
    std::string dsn;
    // "[Sentry] ..." diagnostics on standard error.
    bool debug = false;
    std::string server_name;
    std::string release;
    std::string environment;  // "" is sent as "production"
    // Patterns (ECMAScript) for the IgnoreErrors integration.
    std::vector<std::string> ignore_errors;
    // Given DefaultIntegrations(), returns those to use; nullptr keeps all.
    IntegrationFilter integrations;
    // Envelopes waiting to be sent; more are dropped.
    std::size_t queue_size = 30;
    // One send's limit, connection to answer.
    std::chrono::nanoseconds send_timeout = std::chrono::seconds(30);
};

// Replaces the process-wide client (the old one is closed). An empty DSN
// leaves reporting disabled and is no error; a DSN that does not parse or a
// bad ignore pattern fails, also leaving reporting disabled.
Status Init(Options options);

// Ends reporting: unsent events are dropped and a send under way is
// cancelled. Reporting stays disabled until the next Init.
void Close();

// Queues a report of `err` with the scope's tags, extras and attachments and
// returns its event id (32 hex digits) at once; "" when reporting is
// disabled, an integration drops the event or the queue is full.
std::string CaptureException(const Error& err, const Scope& scope);

// Waits until every queued event has been sent (or has failed to be) and
// no send is under way; false when `timeout` passes first.
bool Flush(std::chrono::milliseconds timeout);

// A copy of the process-wide scope, for adding to before a capture.
Scope CurrentScope();
// Edits the process-wide scope (what every later CurrentScope() starts from).
// `edit` runs under the scope's lock: it must not call back into report::.
void ConfigureScope(const std::function<void(Scope&)>& edit);

}  // namespace tarnholt::report
