// A generic HTTP exchange the interface makes through the backend.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "json/json.h"

namespace tarnholt::model {

struct HttpRequest {
    std::string Url;
    std::string Method;
    std::map<std::string, std::string> Headers;
    std::string Body;

    static constexpr auto jsonFields() {
        return std::make_tuple(json::field("url", &HttpRequest::Url),
                               json::field("method", &HttpRequest::Method, json::OmitEmpty),
                               json::field("headers", &HttpRequest::Headers, json::OmitEmpty),
                               json::field("body", &HttpRequest::Body, json::OmitEmpty));
    }
};

struct HttpResponse {
    std::string Body;
    int64_t Code = 0;

    static constexpr auto jsonFields() {
        return std::make_tuple(json::field("body", &HttpResponse::Body),
                               json::field("code", &HttpResponse::Code));
    }
};

}  // namespace tarnholt::model
