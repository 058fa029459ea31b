/*
 * Fills the tree's root and the listen value into a fixed nginx configuration. Its paths must
 * agree with the places where the publish writes its documents, since a request that matches none
 * of them is answered with 404.
 */
#include "nginx_config.h"

#include <fmt/format.h>

namespace tarnholt::publish {

std::string NginxConfig(const std::string& root, const std::string& listen) {
    // fmt reads single braces as fields, so each brace meant for nginx is doubled: "server {{"
    // comes out as "server {". A new block needs the same, or formatting fails.
    return fmt::format(
        R"(# Serves a tree made by "tarnholt-tool publish". Include this file in nginx's
# http block (for example from /etc/nginx/conf.d/); set listen, server_name
# and TLS to suit. root is the published tree.

# Only a platform word ("windows-amd64") may become part of a path.
map $arg_arch $tarnholt_arch {{
    default "";
    "~^[a-z0-9]+-[a-z0-9]+$" $arg_arch;
}}

server {{
    listen {listen};
    server_name _;
    root "{root}";

    # A file's address is its MD5: its bytes never change.
    location /files/ {{
        add_header Cache-Control "public, max-age=31536000, immutable";
    }}

    # The launcher asks /3/client/NAME?arch=OS-ARCH: that platform's own
    # list, else the list of every platform.
    location ~ "^/3/client/(?<tarnholt_client>[^/]+)$" {{
        default_type application/json;
        add_header Cache-Control "no-cache";
        try_files /3/client-arch/$tarnholt_arch/$tarnholt_client $uri =404;
    }}

    location = /3/launcher {{
        default_type application/json;
        add_header Cache-Control "no-cache";
    }}

    # Nothing else is served: no listings, no publish cache.
    location / {{
        return 404;
    }}
}}
)",
        fmt::arg("listen", listen), fmt::arg("root", root));
}

}  // namespace tarnholt::publish
