// What a handler of the loopback server answers: a whole body sent with its
// length, or a stream written until the handler returns (the connection then
// ends, which delimits it).
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarnholt::http_server {

// The open end of a streamed response.
class StreamWriter {
public:
    virtual ~StreamWriter() = default;
    // False once the client is gone, too slow to take it, or the server stops:
    // the stream should end.
    virtual bool Write(std::string_view data) = 0;
};

struct HttpResponse {
    int status = 200;
    std::string content_type;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
    // When set, `body` is ignored: the head goes out without a length and
    // this runs on the connection's thread until the stream is over.
    std::function<void(StreamWriter&)> stream;

    static HttpResponse Text(int status, std::string body);
    static HttpResponse Json(int status, std::string body);
};

// The status line and header fields through the blank line. `close` adds
// "Connection: close"; a body-carrying response also gets its Content-Length.
std::string ResponseHead(const HttpResponse& response, bool close);

std::string_view ReasonPhrase(int status);

}  // namespace tarnholt::http_server
