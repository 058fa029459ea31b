#include "app/cpapi.h"

namespace tarnholt::app {

Result<CpApiResponse> DoCpApiEnvelope(hreq::Request& req) {
    CpApiResponse envelope;
    if (auto done = req.DoJson(envelope); !done) return Fail(done.error());
    if (!envelope.error) return envelope;
    CpApiError failure;
    if (auto decoded = json::Unmarshal(envelope.response.Text(), failure); !decoded)
        return Fail(decoded.error());
    std::string text = failure.Text();
    return Fail(Error::WithDetail(std::move(text), std::move(failure)));
}

}  // namespace tarnholt::app
