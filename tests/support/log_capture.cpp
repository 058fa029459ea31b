#include "support/log_capture.h"

#include <mutex>

#include "base/writer.h"
#include "logger/logger.h"

namespace tarnholt::testing {

struct LogCapture::Sink : WriteCloser {
    Progress<std::size_t> Write(std::string_view block) override {
        std::lock_guard lock(mu);
        text.append(block);
        return {block.size(), {}};
    }
    Status Close() override { return {}; }

    mutable std::mutex mu;
    std::string text;
};

LogCapture::LogCapture() : sink_(std::make_shared<Sink>()) {
    logger::ResetForTest(sink_);
}

LogCapture::~LogCapture() {
    logger::ResetForTest();
}

std::vector<std::string> LogCapture::Messages() const {
    std::string text;
    {
        std::lock_guard lock(sink_->mu);
        text = sink_->text;
    }
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        // "YYYY/MM/DD HH:MM:SS " precedes every message before Init; the
        // further lines of a multi-line message carry no prefix.
        const bool prefixed = line.size() >= 20 && line[4] == '/' && line[7] == '/' &&
                              line[13] == ':' && line[16] == ':' && line[19] == ' ';
        lines.push_back(prefixed ? line.substr(20) : line);
        start = end + 1;
    }
    return lines;
}

bool LogCapture::Contains(const std::string& text) const {
    for (const auto& line : Messages())
        if (line.find(text) != std::string::npos) return true;
    return false;
}

}  // namespace tarnholt::testing
