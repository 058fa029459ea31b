/*
 * Builds whole-body responses and writes out the head that precedes a response. The stream field
 * decides the framing: unset, the head states the body's length; set, it states none.
 */
#include "http_server/http_response.h"

#include <fmt/format.h>

namespace tarnholt::http_server {

// Filled by position, so this must follow the field order of HttpResponse.
HttpResponse HttpResponse::Text(int status, std::string body) {
    return {status, "text/plain; charset=utf-8", std::move(body), {}, nullptr};
}

HttpResponse HttpResponse::Json(int status, std::string body) {
    return {status, "application/json", std::move(body), {}, nullptr};
}

std::string ResponseHead(const HttpResponse& response, bool close) {
    std::string head =
        fmt::format("HTTP/1.1 {} {}\r\n", response.status, ReasonPhrase(response.status));
    if (!response.content_type.empty())
        head += fmt::format("Content-Type: {}\r\n", response.content_type);
    // An empty body still gets its length of 0, so the client knows not to wait for more.
    if (!response.stream) head += fmt::format("Content-Length: {}\r\n", response.body.size());
    for (const auto& [name, value] : response.headers)
        head += fmt::format("{}: {}\r\n", name, value);
    // HTTP/1.1 connections persist by default, so keeping one open needs no header.
    if (close) head += "Connection: close\r\n";
    head += "\r\n";
    return head;
}

std::string_view ReasonPhrase(int status) {
    switch (status) {
        case 100: return "Continue";
        case 200: return "OK";
        case 400: return "Bad Request";
        case 403: return "Forbidden";
        case 404: return "Not Found";
        case 405: return "Method Not Allowed";
        case 408: return "Request Timeout";
        case 411: return "Length Required";
        case 413: return "Content Too Large";
        case 414: return "URI Too Long";
        case 417: return "Expectation Failed";
        case 431: return "Request Header Fields Too Large";
        case 500: return "Internal Server Error";
        case 501: return "Not Implemented";
        case 503: return "Service Unavailable";
        case 505: return "HTTP Version Not Supported";
        // An unlisted status still makes a complete status line, as in "HTTP/1.1 204 Status".
        default: return "Status";
    }
}

}  // namespace tarnholt::http_server
