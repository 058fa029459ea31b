/*
 * Plays the sign-in and session services for a fixed table of demo accounts and follows each token
 * from login to logout. A login creates a token that carries the account's login, the two-step
 * route clears its "code due" flag, and the session route turns that flag into the state it
 * answers. GrantFor is the common check of a token for those last two routes. code_due_ and
 * signed_out_ are shared by requests that the server handles on several threads, so both are
 * touched only with mu_ held.
 */
#include "accounts.h"

#include <httplib.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "random_text.h"

namespace tarnholt::devnet {
namespace {

constexpr std::string_view kTokenMark = "dn1.";

std::string Lower(std::string text) {
    // Works byte by byte. The unsigned char parameter matters: std::tolower is undefined for
    // negative values, which a plain char may hold for bytes outside ASCII.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Both sides are lowered, so "DEMO" finds "demo"; null means no such account. The pointer stays
// valid because the table is a static that is not changed after it is built.
const DemoAccount* FindByLogin(const std::string& login) {
    for (const DemoAccount& account : DemoAccounts())
        if (Lower(account.login) == Lower(login)) return &account;
    return nullptr;
}

// The account service's envelope, always with status 200: the launcher reads
// the outcome from the body.
void Envelope(httplib::Response& res, const nlohmann::json& response) {
    res.set_content(
        nlohmann::json{{"success", true}, {"error", false}, {"response", response}}.dump(),
        "application/json");
}

void Refusal(const httplib::Request& req, httplib::Response& res, const std::string& type,
             const std::string& title) {
    // The same three keys as in Envelope with the two flags turned round. The status is left alone
    // here too, so the launcher has to read the body to notice a refusal.
    nlohmann::json doc{{"type", type}, {"title", title}, {"instance", req.path}};
    res.set_content(nlohmann::json{{"success", false}, {"error", true}, {"response", doc}}.dump(),
                    "application/json");
}

std::string Bearer(const httplib::Request& req) {
    const std::string header = req.get_header_value("Authorization");
    // The prefix is matched exactly, with its capital and its space. Any other header, or none,
    // gives an empty token, which GrantFor turns down for lack of the mark.
    return header.starts_with("Bearer ") ? header.substr(7) : "";
}

nlohmann::json BodyOf(const httplib::Request& req) {
    // The last argument turns exceptions off: broken JSON comes back as a discarded value, which
    // is no object and so becomes {}. Handlers can then look up keys without a check.
    auto body = nlohmann::json::parse(req.body, nullptr, false);
    return body.is_object() ? body : nlohmann::json::object();
}

std::string Text(const nlohmann::json& body, const char* key) {
    auto it = body.find(key);
    // A missing key and a value that is no string both read as "", which matches no login and no
    // code.
    return it != body.end() && it->is_string() ? it->get<std::string>() : "";
}

}  // namespace

const std::vector<DemoAccount>& DemoAccounts() {
    static const std::vector<DemoAccount> kAccounts{
        {"demo", "demo", "Demo", "5f1b6a2c9d3e4f708192a3b4c5d6e7f8", false, false},
        {"guard", "guard", "Guard", "0c7e2d9b8a6f4e13a2b1c0d9e8f7a6b5", true, false},
        {"flood", "flood", "Flood", "9a8b7c6d5e4f40312f1e0d9c8b7a6f5e", false, true},
    };
    return kAccounts;
}

std::string DemoAccountsText() {
    // Written by hand apart from the code, so a change to the table in DemoAccounts needs one here
    // as well.
    return std::string(
               "  demo / demo    signs in at once\n"
               "  guard / guard  asks for the two-step code ") +
           kTwoStepCode +
           "\n"
           "  flood / flood  is refused as too many attempts (throttled)\n"
           "  any other password: wrong login or password\n";
}

bool AccountService::GrantFor(const std::string& token, Grant& grant) {
    // "dn1.LOGIN.NONCE"
    if (!token.starts_with(kTokenMark)) return false;
    const std::string rest = token.substr(kTokenMark.size());
    // Searches from the right, so a login with a dot stays whole: "a.b.NONCE" splits into "a.b"
    // and the nonce. The nonce must have no dot itself. An empty login or nonce is refused below.
    const auto dot = rest.rfind('.');
    if (dot == std::string::npos || dot == 0 || dot + 1 == rest.size()) return false;
    const DemoAccount* account = FindByLogin(rest.substr(0, dot));
    if (!account || account->throttled) return false;
    std::lock_guard lock(mu_);
    // Asked before code_due_, so a signed-out token is not entered there again.
    if (signed_out_.contains(token)) return false;
    auto due = code_due_.find(token);
    // A token without an entry starts from its account's flag, true for guard and false for demo.
    // An existing entry wins, so a code once given stays given.
    if (due == code_due_.end()) due = code_due_.emplace(token, account->two_step).first;
    grant.account = account;
    grant.code_due = due->second;
    return true;
}

void AccountService::Routes(httplib::Server& server, const std::string& account_prefix,
                            const std::string& session_prefix) {
    server.Post(account_prefix + "/api/login", [this](const httplib::Request& req,
                                                      httplib::Response& res) {
        const nlohmann::json body = BodyOf(req);
        const DemoAccount* account = FindByLogin(Text(body, "username"));
        // Comes before the password check, so flood is refused whatever password is typed.
        if (account && account->throttled)
            return Refusal(req, res, "throttle",
                           "Слишком много попыток входа. Попробуйте через 5 минут.");
        if (!account || account->password != Text(body, "password"))
            return Refusal(req, res, "invalid_credentials", "Неверный логин или пароль");
        // Uses the table's spelling of the login, not the typed one: signing in as "DEMO" gives
        // "dn1.demo." and the nonce.
        const std::string token = std::string(kTokenMark) + account->login + "." + RandomText(32);
        {
            std::lock_guard lock(mu_);
            code_due_[token] = account->two_step;
        }
        Envelope(res, {{"token", token},
                       {"auth",
                        {{"username", account->username},
                         {"account_deleted", false},
                         {"mfa", account->two_step ? "needed" : "passed"}}}});
    });

    server.Post(account_prefix + "/api/login/totp", [this](const httplib::Request& req,
                                                           httplib::Response& res) {
        const std::string token = Bearer(req);
        Grant grant;
        // GrantFor locks mu_ itself and a std::mutex cannot be locked twice by one thread, so it
        // has to be called before the lock below is taken.
        if (!GrantFor(token, grant))
            return Refusal(req, res, "invalid_credentials", "Сессия истекла, войдите снова");
        if (Text(BodyOf(req), "code") != kTwoStepCode)
            return Refusal(req, res, "invalid_code", "Неверный код");
        {
            std::lock_guard lock(mu_);
            code_due_[token] = false;
        }
        Envelope(res, nullptr);
    });

    server.Post(account_prefix + "/api/logout",
                [this](const httplib::Request& req, httplib::Response& res) {
                    const std::string token = Bearer(req);
                    if (!token.empty()) {
                        std::lock_guard lock(mu_);
                        // Erasing the entry alone would not end the session, since GrantFor makes
                        // a new one for a token it does not know. A request without a token still
                        // gets the success answer.
                        signed_out_.insert(token);
                        code_due_.erase(token);
                    }
                    Envelope(res, nullptr);
                });

    // The session service answers JSON of its own, always with status 200:
    // the launcher goes by "state".
    server.Post(session_prefix + "/launcher/auth", [this](const httplib::Request& req,
                                                          httplib::Response& res) {
        Grant grant;
        nlohmann::json answer;
        if (!GrantFor(Bearer(req), grant)) {
            answer = {{"state", "invalid_token"}, {"message", "Сессия истекла, войдите снова"}};
        } else if (grant.code_due) {
            answer = {{"state", "2fa"}, {"message", "Введите код двухэтапной проверки"}};
        } else {
            // Each successful call returns a fresh random session text; it is not kept here.
            answer = {{"state", "success"},
                      {"message", ""},
                      {"username", grant.account->username},
                      {"uuid", grant.account->uuid},
                      {"session", RandomText(32)},
                      {"client_list_url", catalogue_urls_}};
        }
        res.set_content(answer.dump(), "application/json");
    });
}

}  // namespace tarnholt::devnet
