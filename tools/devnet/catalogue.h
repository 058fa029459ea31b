// The catalogue documents (two, as the session service hands out a list),
// the clients' pictures, and the launcher site's news with their covers.
#pragma once

#include <string>
#include <vector>

#include "addresses.h"

namespace httplib {
class Server;
}

namespace tarnholt::devnet {

class ImageService;

class CatalogueService {
public:
    // Draws every picture the catalogue and the news show into `images`.
    CatalogueService(Addresses addresses, ImageService& images);

    // The documents' addresses, in catalogue order.
    std::vector<std::string> DocumentUrls() const;

    // GET /catalogue/NAME.json, GET /site/news/latest?tags=T&limit=N and
    // the news articles /site/news/ID.
    void Routes(httplib::Server& server);

private:
    Addresses addresses_;
};

}  // namespace tarnholt::devnet
