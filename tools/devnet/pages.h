// The web pages the interface links to (account pages, website, support
// chat) and the network's own front page, all small HTML in one style.
#pragma once

#include <string>
#include <string_view>

#include "addresses.h"

namespace httplib {
class Server;
}

namespace tarnholt::devnet {

// A whole page; `body` is HTML.
std::string HtmlPage(std::string_view title, std::string_view body);

// Text made safe inside HTML.
std::string EscapeHtml(std::string_view text);

void PageRoutes(httplib::Server& server, const Addresses& addresses);

}  // namespace tarnholt::devnet
