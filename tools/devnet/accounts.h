// The account service (sign-in, two-step code, sign-out, its web pages) and
// the session service (the launcher's authorisation) with the demo accounts.
#pragma once

#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace httplib {
class Server;
}

namespace tarnholt::devnet {

struct DemoAccount {
    std::string login;  // what the player types; matched without regard to case
    std::string password;
    std::string username;  // the service's spelling
    std::string uuid;
    bool twoStep = false;    // asks for kTwoStepCode after the password
    bool throttled = false;  // every sign-in is refused as too frequent
};

inline constexpr const char* kTwoStepCode = "123456";

const std::vector<DemoAccount>& DemoAccounts();

// The accounts as a person reads them, for the help text and the start-up note.
std::string DemoAccountsText();

class AccountService {
public:
    // `catalogueUrls`: the catalogue documents a signed-in player may see.
    explicit AccountService(std::vector<std::string> catalogueUrls)
        : catalogueUrls_(std::move(catalogueUrls)) {}

    // The account service below `accountPrefix`, the session service below
    // `sessionPrefix`.
    void Routes(httplib::Server& server, const std::string& accountPrefix,
                const std::string& sessionPrefix);

private:
    struct Grant {
        const DemoAccount* account = nullptr;
        bool codeDue = false;  // the two-step code has not been given yet
    };
    // A token this service gave out and has not seen signed out. Tokens
    // carry the login, so the ones a launcher saved survive a restart of
    // the network; a two-step account then asks for its code again.
    bool grantFor(const std::string& token, Grant& grant);

    std::vector<std::string> catalogueUrls_;
    std::mutex mu_;
    std::map<std::string, bool> codeDue_;  // token -> code still due
    std::set<std::string> signedOut_;
};

}  // namespace tarnholt::devnet
