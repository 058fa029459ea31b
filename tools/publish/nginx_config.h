// The nginx configuration that serves a published tree, with the one rule a
// static tree needs: /3/client/NAME?arch=OS-ARCH answered with that
// platform's own list (3/client-arch/OS-ARCH/NAME), or with the list of every
// platform (3/client/NAME) when there is none.
#pragma once

#include <string>

namespace tarnholt::publish {

// A "map" and a "server" block for nginx's "http" block.
std::string NginxConfig(const std::string& root, const std::string& listen);

}  // namespace tarnholt::publish
