// A generic HTTP exchange on the interface's behalf.
#include <chrono>

#include "app/app.h"
#include "hreq/request.h"

namespace tarnholt::app {

Result<model::HttpResponse> App::HttpReq(const model::HttpRequest& request) {
    auto req = hreq::Request::ReqTimeout(std::chrono::seconds(20));
    req.SetUrl(request.url);
    if (!request.method.empty()) req.SetMethod(request.method);
    for (const auto& [name, value] : request.headers) req.SetHeader(name, value);
    // No Content-Type of our own: the page sets one when it wants one.
    if (!request.body.empty()) req.SetBodyString(request.body);
    TARNHOLT_RETURN_IF_ERROR(req.Do());
    TARNHOLT_ASSIGN_OR_RETURN(auto body, req.BodyBytes());
    model::HttpResponse response{std::move(body), req.Code()};
    req.Release();
    return response;
}

}  // namespace tarnholt::app
