// A hastebin-style paste service: POST /documents with the text as the body
// answers {"key": K}; the text comes back at /K.txt, /raw/K and, as
// {"key","data"}, at /documents/K. Pastes are files in the data folder.
#pragma once

#include <filesystem>
#include <string>

namespace httplib {
class Server;
}

namespace tarnholt::devnet {

class PasteService {
public:
    explicit PasteService(std::filesystem::path folder) : folder_(std::move(folder)) {}

    void Routes(httplib::Server& server, const std::string& prefix);

private:
    std::filesystem::path folder_;
};

}  // namespace tarnholt::devnet
