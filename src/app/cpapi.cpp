/*
 * Reads the service's envelope and, going by its `error` flag alone, turns an error document into
 * a failure that carries it.
 */
#include "app/cpapi.h"

namespace tarnholt::app {

Result<CpApiResponse> DoCpApiEnvelope(hreq::Request& req) {
    CpApiResponse envelope;
    TARNHOLT_RETURN_IF_ERROR(req.DoJson(envelope));
    if (!envelope.error) return envelope;
    CpApiError failure;
    TARNHOLT_RETURN_IF_ERROR(json::Unmarshal(envelope.response.Text(), failure));
    // Taken before failure is moved from.
    std::string text = failure.Text();
    return Fail(Error::WithDetail(std::move(text), std::move(failure)));
}

}  // namespace tarnholt::app
