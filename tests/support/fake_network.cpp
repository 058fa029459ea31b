/*
 * Serves login, second-factor, logout, session and document requests on a loopback port, with
 * answers that a test sets beforehand or while the server runs. Handlers run on the server's
 * threads and the setters on the test's, so accounts, prepared answers and the request record are
 * shared under mu_. Each handler records its request first and then picks the answer, so a request
 * that is refused still shows up in Requests. Accounts feed the two login steps, while sessions
 * and documents are separate tables that must be filled on their own.
 */
#include "support/fake_network.h"

#include <httplib.h>

#include <nlohmann/json.hpp>

namespace tarnholt::testing {
namespace {

// The cast matters: std::tolower is undefined for a negative char, which a non-ASCII byte can be.
std::string Lower(std::string s) {
    for (auto& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string EnvelopeOk(const nlohmann::json& response) {
    return nlohmann::json{{"success", true}, {"error", false}, {"response", response}}.dump();
}

// Only the body tells of the failure; the handlers that send it leave the HTTP status at its
// default of 200.
std::string EnvelopeError(const std::string& type, const std::string& title) {
    return nlohmann::json{
        {"success", false}, {"error", true}, {"response", {{"type", type}, {"title", title}}}}
        .dump();
}

// Drops the seven characters of "Bearer ", so "Bearer abc" gives "abc". A missing header or
// another scheme gives an empty string.
std::string Bearer(const httplib::Request& req) {
    std::string h = req.get_header_value("Authorization");
    return h.starts_with("Bearer ") ? h.substr(7) : "";
}

}  // namespace

FakeNetwork::FakeNetwork() : server_(std::make_unique<httplib::Server>()) {
    // One request per connection: a client's idle pooled connection would
    // otherwise hold the server's stop for the keep-alive time-out.
    server_->set_keep_alive_max_count(1);
    Routes();
    // The system picks a free port. Binding before the thread starts means port_ is set once the
    // constructor returns, and Base can use it.
    port_ = server_->bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// Stopping makes listen_after_bind return; without it the join would wait forever.
FakeNetwork::~FakeNetwork() {
    server_->stop();
    thread_.join();
}

std::string FakeNetwork::Base() const {
    return "http://127.0.0.1:" + std::to_string(port_);
}

void FakeNetwork::AddAccount(FakeAccount account) {
    std::lock_guard lock(mu_);
    accounts_.push_back(std::move(account));
}

// From then on the login route answers this error before it looks at the accounts, so correct
// credentials fail too.
void FakeNetwork::FailLogins(const std::string& type, const std::string& title) {
    std::lock_guard lock(mu_);
    login_error_ = {type, title};
}

void FakeNetwork::FailMfa(const std::string& type, const std::string& title) {
    std::lock_guard lock(mu_);
    mfa_error_ = {type, title};
}

// A second call for the same token replaces the earlier answer.
void FakeNetwork::SetSession(const std::string& token, FakeSession answer) {
    std::lock_guard lock(mu_);
    sessions_[token] = std::move(answer);
}

void FakeNetwork::SetDocument(const std::string& path, int status, std::string body,
                              std::chrono::milliseconds delay) {
    std::lock_guard lock(mu_);
    documents_[path] = {status, std::move(body), delay};
}

std::vector<RecordedRequest> FakeNetwork::Requests() const {
    std::lock_guard lock(mu_);
    return requests_;
}

// Filters the copy that Requests returns, so mu_ is already free here and must not be taken again
// around that call.
std::vector<RecordedRequest> FakeNetwork::RequestsTo(const std::string& path) const {
    std::vector<RecordedRequest> matching;
    for (auto& r : Requests())
        if (r.path == path) matching.push_back(r);
    return matching;
}

// Succeeds on `count` or more requests, counted from the server's start, not from this call.
// Between polls the lock is free, so handlers can go on recording.
bool FakeNetwork::WaitForRequests(const std::string& path, size_t count,
                                  std::chrono::milliseconds timeout) const {
    auto until = std::chrono::steady_clock::now() + timeout;
    while (RequestsTo(path).size() < count) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

void FakeNetwork::Routes() {
    // Recorded once the body has been read, before the handler answers.
    auto record = [this](const httplib::Request& req) {
        // The target keeps the query string, whereas documents are looked up by path without it:
        // "/a?x=1" is recorded in full but served from "/a".
        RecordedRequest r{req.method, req.target, {}, req.body};
        for (const auto& [k, v] : req.headers) r.headers[k] = v;
        // Handlers call this before they lock mu_ themselves; calling it with the lock held would
        // lock twice.
        std::lock_guard lock(mu_);
        requests_.push_back(std::move(r));
    };

    server_->Post(
        "/api/login", [this, record](const httplib::Request& req, httplib::Response& res) {
            record(req);
            // With exceptions off, a malformed body becomes a discarded value, which is no object
            // and so ends as invalid credentials.
            auto body = nlohmann::json::parse(req.body, nullptr, false);
            std::lock_guard lock(mu_);
            if (login_error_)
                return res.set_content(EnvelopeError(login_error_->first, login_error_->second),
                                       "application/json");
            // The login is compared without regard to case, the password exactly: "Demo" finds the
            // account "demo". A token is handed out even when the second factor is still needed,
            // because the next step identifies the account by it.
            if (body.is_object())
                for (const auto& a : accounts_)
                    if (Lower(a.login) == Lower(body.value("username", "")) &&
                        a.password == body.value("password", ""))
                        return res.set_content(
                            EnvelopeOk({{"token", a.token},
                                        {"auth",
                                         {{"username", a.username},
                                          {"account_deleted", a.deleted},
                                          {"mfa", a.mfa_needed ? "needed" : "passed"}}}}),
                            "application/json");
            res.set_content(EnvelopeError("invalid_credentials", "Неверный логин или пароль"),
                            "application/json");
        });

    server_->Post("/api/login/totp", [this, record](const httplib::Request& req,
                                                    httplib::Response& res) {
        record(req);
        auto body = nlohmann::json::parse(req.body, nullptr, false);
        std::string token = Bearer(req);
        std::lock_guard lock(mu_);
        if (mfa_error_)
            return res.set_content(EnvelopeError(mfa_error_->first, mfa_error_->second),
                                   "application/json");
        // The empty-token check keeps a request without a bearer header from matching an account
        // that has no token. The first account with the token decides, so a wrong code is answered
        // at once.
        for (const auto& a : accounts_)
            if (a.token == token && !token.empty()) {
                if (body.is_object() && body.value("code", "") == a.code)
                    return res.set_content(EnvelopeOk(nullptr), "application/json");
                return res.set_content(EnvelopeError("invalid_code", "Неверный код"),
                                       "application/json");
            }
        res.set_content(EnvelopeError("invalid_credentials", "Сессия истекла"), "application/json");
    });

    server_->Post("/api/logout", [record](const httplib::Request& req, httplib::Response& res) {
        record(req);
        res.set_content(EnvelopeOk(nullptr), "application/json");
    });

    server_->Post("/launcher/auth", [this, record](const httplib::Request& req,
                                                   httplib::Response& res) {
        record(req);
        std::lock_guard lock(mu_);
        // Looks only at tokens given to SetSession; a token from a successful login is answered
        // with 401 here until a session is set for it.
        auto it = sessions_.find(Bearer(req));
        if (it == sessions_.end()) {
            res.status = 401;
            return res.set_content(R"({"state":"invalid_token","message":"Токен недействителен"})",
                                   "application/json");
        }
        res.status = it->second.status;
        res.set_content(it->second.body, "application/json");
    });

    // Catches each GET path; one without a document gets the 404 below.
    server_->Get(R"(/.*)", [this, record](const httplib::Request& req, httplib::Response& res) {
        record(req);
        // The document is copied under the lock and the delay slept after its release, so a slow
        // answer holds up neither other handlers nor the test's calls.
        Document doc{404, "not found", std::chrono::milliseconds(0)};
        {
            std::lock_guard lock(mu_);
            if (auto it = documents_.find(req.path); it != documents_.end()) doc = it->second;
        }
        if (doc.delay.count() > 0) std::this_thread::sleep_for(doc.delay);
        res.status = doc.status;
        res.set_content(doc.body, "application/json");
    });
}

}  // namespace tarnholt::testing
