// The network's account service, session service and catalogue documents,
// played by one real HTTP server on 127.0.0.1 for tests.
#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
}

namespace tarnholt::testing {

struct FakeAccount {
    std::string login;  // matched without regard to case, as the service does
    std::string password;
    std::string username;  // the service's spelling
    std::string token;
    bool mfa_needed = false;
    std::string code;  // the accepted two-step code
    bool deleted = false;
};

// What the session service answers for a token.
struct FakeSession {
    int status = 200;
    std::string body;  // raw JSON (or anything else)
};

struct RecordedRequest {
    std::string method;
    std::string path;  // with the query
    std::map<std::string, std::string> headers;
    std::string body;
};

class FakeNetwork {
public:
    FakeNetwork();
    ~FakeNetwork();

    // http://127.0.0.1:PORT
    std::string Base() const;

    void AddAccount(FakeAccount account);
    // Every sign-in answers this error document from now on.
    void FailLogins(const std::string& type, const std::string& title);
    // The two-step endpoint answers this error document for any code.
    void FailMfa(const std::string& type, const std::string& title);
    // Answers of /launcher/auth for a bearer token (unknown tokens: state "invalid_token").
    void SetSession(const std::string& token, FakeSession answer);
    // A document served at `path` (e.g. "/catalogue/a.json"), after `delay`.
    void SetDocument(const std::string& path, int status, std::string body,
                     std::chrono::milliseconds delay = std::chrono::milliseconds(0));

    std::vector<RecordedRequest> Requests() const;
    std::vector<RecordedRequest> RequestsTo(const std::string& path) const;
    // Waits until `count` requests reached `path` (sign-outs run in the background).
    bool WaitForRequests(const std::string& path, size_t count,
                         std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

private:
    void Routes();

    struct Document {
        int status;
        std::string body;
        std::chrono::milliseconds delay;
    };

    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    int port_ = 0;

    mutable std::mutex mu_;
    std::vector<FakeAccount> accounts_;
    std::optional<std::pair<std::string, std::string>> login_error_, mfa_error_;
    std::map<std::string, FakeSession> sessions_;
    std::map<std::string, Document> documents_;
    std::vector<RecordedRequest> requests_;
};

}  // namespace tarnholt::testing
