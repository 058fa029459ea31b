// A SlowServer speaking HTTPS with a self-signed certificate for 127.0.0.1,
// made fresh for each server: no client trusts it unless told to.
#pragma once

#include "support/slow_server.h"

namespace tarnholt::testing {

class TlsServer : public SlowServer {
public:
    TlsServer();
};

}  // namespace tarnholt::testing
