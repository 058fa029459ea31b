// The account service's answer envelope and its error document.
#pragma once

#include <string>

#include "base/error.h"
#include "hreq/request.h"
#include "json/json.h"

namespace tarnholt::app {

struct CpApiResponse {
    bool Success = false;  // read but never consulted
    bool Error = false;
    json::Raw Response;

    static constexpr auto jsonFields() {
        return std::make_tuple(json::field("success", &CpApiResponse::Success),
                               json::field("error", &CpApiResponse::Error),
                               json::field("response", &CpApiResponse::Response));
    }
};

// Carried by the error DoCpApi returns for the service's error document; its
// text is "cpapi error TYPE" or "cpapi error TYPE: TITLE".
struct CpApiError : ErrorDetail {
    std::string Type;
    std::string Title;
    std::string Instance;

    std::string Text() const {
        return Title.empty() ? "cpapi error " + Type : "cpapi error " + Type + ": " + Title;
    }

    static constexpr auto jsonFields() {
        return std::make_tuple(json::field("type", &CpApiError::Type),
                               json::field("title", &CpApiError::Title),
                               json::field("instance", &CpApiError::Instance));
    }
};

// Performs the request and reads the envelope. When the service reports an
// error, the error carries the CpApiError (err.As<CpApiError>()).
Result<CpApiResponse> DoCpApiEnvelope(hreq::Request& req);

// The envelope's "response" is decoded into `target` when one is given (an
// absent "response" then fails, a null one leaves the target as it is).
template <class T>
Status DoCpApi(hreq::Request& req, T* target) {
    auto envelope = DoCpApiEnvelope(req);
    if (!envelope) return Fail(envelope.error());
    if (target) return json::Unmarshal(envelope->Response.text(), *target);
    return {};
}

inline Status DoCpApi(hreq::Request& req) {
    auto envelope = DoCpApiEnvelope(req);
    if (!envelope) return Fail(envelope.error());
    return {};
}

}  // namespace tarnholt::app
