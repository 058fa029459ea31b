// A generic HTTP exchange the interface makes through the backend.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "json/json.h"

namespace tarnholt::model {

struct HttpRequest {
    std::string url;
    std::string method;
    std::map<std::string, std::string> headers;
    std::string body;

    static constexpr auto JsonFields() {
        // An empty method, header map or body is left out of the written object, while url is
        // written even when empty; whoever reads the object must cope with the three missing keys.
        return std::make_tuple(json::Field("url", &HttpRequest::url),
                               json::Field("method", &HttpRequest::method, json::kOmitEmpty),
                               json::Field("headers", &HttpRequest::headers, json::kOmitEmpty),
                               json::Field("body", &HttpRequest::body, json::kOmitEmpty));
    }
};

struct HttpResponse {
    std::string body;
    int64_t code = 0;

    static constexpr auto JsonFields() {
        // Neither field is marked kOmitEmpty, so an empty body and a code of 0 are still written.
        return std::make_tuple(json::Field("body", &HttpResponse::body),
                               json::Field("code", &HttpResponse::code));
    }
};

}  // namespace tarnholt::model
