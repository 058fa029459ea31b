/*
 * Sends one request with the Windows version label in its query, under a 20-second timeout, and
 * drops the result, so a returned failure stops here.
 */
#include "app/analytics.h"

#include <chrono>

#include "app/network.h"
#include "hreq/request.h"
#include "platform/host.h"

namespace tarnholt::app {

void ReportStartupAnalytics() {
    // The labels ("7" … "11", "unknown") never need escaping.
    auto [name, label] = platform::OsNameVersion();
    auto req = hreq::Request::ReqTimeout(std::chrono::seconds(20));
    req.SetUrl(Net().launcher_site_base + "/launcher2_log.php?os_version=" + label);
    (void)req.Do();
    req.Release();
}

}  // namespace tarnholt::app
