/*
 * Stores posted texts as files and gives them back by key. A POST writes the body to KEY.txt under
 * a fresh random key; the three GET routes share one function that reads the file and answers with
 * JSON or plain text. Nothing is kept in memory, so the files are the only state.
 */
#include "paste_service.h"

#include <httplib.h>

#include <nlohmann/json.hpp>

#include "base/path.h"
#include "base/read_file.h"
#include "platform/atomic_file.h"
#include "random_text.h"

namespace tarnholt::devnet {
namespace {

// 4 MiB, or 4194304 bytes; a text of exactly this size is still accepted.
constexpr size_t kMaxPaste = 4 * 1024 * 1024;
// Has to fit the keys made in the POST handler, ten letters from a to z. As the key becomes part
// of a file name, the pattern also keeps slashes and dots out of the path.
constexpr const char* kKeyPattern = "([a-z]{10})";

}  // namespace

void PasteService::Routes(httplib::Server& server, const std::string& prefix) {
    // The handlers keep a copy of this function and with it the this pointer, so the service must
    // outlive the server's last request.
    auto file_of = [this](const std::string& key) { return PathToUtf8(folder_ / (key + ".txt")); };

    server.Post(prefix + "/documents", [this, file_of](const httplib::Request& req,
                                                       httplib::Response& res) {
        if (req.body.size() > kMaxPaste) {
            res.status = 413;
            return res.set_content(R"({"message":"Document exceeds maximum length."})",
                                   "application/json");
        }
        // The error is not looked at here: if the folder cannot be made, the write below fails and
        // the client gets the 500.
        std::error_code ec;
        std::filesystem::create_directories(folder_, ec);
        const std::string key = RandomText(10, "abcdefghijklmnopqrstuvwxyz");
        if (auto written = platform::WriteFileAtomic(file_of(key), req.body); !written) {
            res.status = 500;
            return res.set_content(R"({"message":"Error adding document."})", "application/json");
        }
        res.set_content(nlohmann::json{{"key", key}}.dump(), "application/json");
    });

    auto serve = [file_of](const std::string& key, httplib::Response& res, bool as_json) {
        auto text = ReadWholeFile(file_of(key));
        if (!text) {
            res.status = 404;
            return res.set_content(R"({"message":"Document not found."})", "application/json");
        }
        // Pasted bytes need not be valid UTF-8, and dump would throw on them by default. The
        // replace handler puts U+FFFD in their place; -1 keeps the JSON on one line.
        if (as_json)
            return res.set_content(nlohmann::json{{"key", key}, {"data", *text}}.dump(
                                       -1, ' ', false, nlohmann::json::error_handler_t::replace),
                                   "application/json");
        res.set_content(*text, "text/plain; charset=utf-8");
    };
    server.Get(prefix + "/documents/" + kKeyPattern,
               [serve](const httplib::Request& req, httplib::Response& res) {
                   // Group 1 is the key; group 0 would be the whole path.
                   serve(req.matches[1], res, true);
               });
    server.Get(prefix + "/raw/" + kKeyPattern,
               [serve](const httplib::Request& req, httplib::Response& res) {
                   serve(req.matches[1], res, false);
               });
    server.Get(prefix + "/" + kKeyPattern + R"(\.txt)",
               [serve](const httplib::Request& req, httplib::Response& res) {
                   serve(req.matches[1], res, false);
               });
}

}  // namespace tarnholt::devnet
