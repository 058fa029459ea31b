// One client connection of the loopback server, served on its own thread:
// requests read under the limits, admitted, handled and answered in turn
// until the client closes, idles out, is refused, or the server stops.
#pragma once

#include <optional>

#include "http_server/http_limits.h"
#include "http_server/http_request.h"
#include "http_server/http_response.h"
#include "http_server/stop_signal.h"
#include "http_server/unique_fd.h"

namespace tarnholt::http_server {

// What the server asks of its owner; called from connection threads, many at
// once.
class HttpService {
public:
    virtual ~HttpService() = default;
    // Sees a request's head before any of its body is read; an answer here
    // refuses it, and the body is never read.
    virtual std::optional<HttpResponse> Admit(const HttpRequest& head) = 0;
    virtual HttpResponse Handle(const HttpRequest& request) = 0;
};

// Serves `socket` until the connection is over, then closes it. Any answer
// of 400 or above ends the connection, so nothing after a refused request is
// ever taken for a request of its own. A stop (`stop` raised) closes the
// connection while it waits for a request; a handler already running finishes
// and its answer is still sent.
void ServeConnection(UniqueFd socket, HttpService& service, const HttpLimits& limits,
                     const StopSignal& stop);

}  // namespace tarnholt::http_server
