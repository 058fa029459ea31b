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
    bool two_step = false;   // asks for kTwoStepCode after the password
    bool throttled = false;  // every sign-in is refused as too frequent
};

inline constexpr const char* kTwoStepCode = "123456";

const std::vector<DemoAccount>& DemoAccounts();

// The accounts as a person reads them, for the help text and the start-up note.
std::string DemoAccountsText();

class AccountService {
public:
    // `catalogue_urls`: the catalogue documents a signed-in player may see.
    explicit AccountService(std::vector<std::string> catalogue_urls)
        : catalogue_urls_(std::move(catalogue_urls)) {}

    // The account service below `account_prefix`, the session service below
    // `session_prefix`.
    void Routes(httplib::Server& server, const std::string& account_prefix,
                const std::string& session_prefix);

private:
    struct Grant {
        const DemoAccount* account = nullptr;
        bool code_due = false;  // the two-step code has not been given yet
    };
    // A token this service gave out and has not seen signed out. Tokens
    // carry the login, so the ones a launcher saved survive a restart of
    // the network; a two-step account then asks for its code again.
    bool GrantFor(const std::string& token, Grant& grant);

    std::vector<std::string> catalogue_urls_;
    std::mutex mu_;
    std::map<std::string, bool> code_due_;  // token -> code still due
    std::set<std::string> signed_out_;
};

}  // namespace tarnholt::devnet
