// Catches what the process log writes to standard error, for tests that check
// the launcher's log lines. The log is not sent to a file meanwhile.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace tarnholt::testing {

class LogCapture {
public:
    LogCapture();
    ~LogCapture();

    // Every line so far, without the date and time prefix.
    std::vector<std::string> Messages() const;
    // True when some line's message contains `text`.
    bool Contains(const std::string& text) const;

private:
    struct Sink;
    std::shared_ptr<Sink> sink_;
};

}  // namespace tarnholt::testing
