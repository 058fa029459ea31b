// The error-report service: accepts envelopes at
// {prefix}/api/PROJECT/envelope/, keeps them (raw copies in the data folder)
// and lists what arrived at GET /_devnet/reports.
#pragma once

#include <filesystem>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace httplib {
class Server;
}

namespace tarnholt::devnet {

// One envelope as the list shows it: "event_id", "level", "exception" (type
// and value per entry), "tags", "extra", "attachments" (filename, size,
// content_type); "error" says what could not be read.
nlohmann::json SummariseEnvelope(std::string_view body);

class ReportInbox {
public:
    explicit ReportInbox(std::filesystem::path folder) : folder_(std::move(folder)) {}

    void Routes(httplib::Server& server, const std::string& prefix);

private:
    std::filesystem::path folder_;
    std::mutex mu_;
    std::vector<nlohmann::json> reports_;
};

}  // namespace tarnholt::devnet
