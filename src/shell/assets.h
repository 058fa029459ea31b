// The built interface carried inside the executable: every file of
// frontend/dist with its MIME type, looked up by its path in the page's
// address space ("/index.html", "/assets/index.js").
#pragma once

#include <span>
#include <string_view>

namespace tarnholt::shell {

struct Asset {
    std::string_view path;  // begins with "/"
    std::string_view mime;  // e.g. "text/javascript", "font/woff2"
    std::string_view bytes;
};

// Every embedded file, sorted by path.
std::span<const Asset> Assets();

// The file at `path` (a query or fragment is ignored; "/" means
// "/index.html"); nullptr when there is none.
const Asset* FindAsset(std::string_view path);

}  // namespace tarnholt::shell
