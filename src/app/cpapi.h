// The account service's answer envelope and its error document.
#pragma once

#include <string>

#include "base/error.h"
#include "hreq/request.h"
#include "json/json.h"

namespace tarnholt::app {

struct CpApiResponse {
    bool success = false;  // read but never consulted
    bool error = false;
    json::Raw response;

    static constexpr auto JsonFields() {
        return std::make_tuple(json::Field("success", &CpApiResponse::success),
                               json::Field("error", &CpApiResponse::error),
                               json::Field("response", &CpApiResponse::response));
    }
};

// Carried by the error DoCpApi returns for the service's error document; its
// text is "cpapi error TYPE" or "cpapi error TYPE: TITLE".
struct CpApiError : ErrorDetail {
    std::string type;
    std::string title;
    std::string instance;

    std::string Text() const {
        return title.empty() ? "cpapi error " + type : "cpapi error " + type + ": " + title;
    }

    static constexpr auto JsonFields() {
        return std::make_tuple(json::Field("type", &CpApiError::type),
                               json::Field("title", &CpApiError::title),
                               json::Field("instance", &CpApiError::instance));
    }
};

// Performs the request and reads the envelope. When the service reports an
// error, the error carries the CpApiError (err.As<CpApiError>()).
Result<CpApiResponse> DoCpApiEnvelope(hreq::Request& req);

// The envelope's "response" is decoded into `target` when one is given (an
// absent "response" then fails, a null one leaves the target as it is).
template <class T>
Status DoCpApi(hreq::Request& req, T* target) {
    TARNHOLT_ASSIGN_OR_RETURN(auto envelope, DoCpApiEnvelope(req));
    if (target) return json::Unmarshal(envelope.response.Text(), *target);
    return {};
}

inline Status DoCpApi(hreq::Request& req) {
    TARNHOLT_ASSIGN_OR_RETURN(auto envelope, DoCpApiEnvelope(req));
    return {};
}

}  // namespace tarnholt::app
