// The start-up statistics request: which Windows version runs the launcher.
#pragma once

namespace tarnholt::app {

// Sends the version label to the launcher site; the outcome only shows in the
// request's log line.
void ReportStartupAnalytics();

}  // namespace tarnholt::app
