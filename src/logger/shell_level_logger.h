// Gives the window shell's levelled log calls a place in the launcher's log:
// each level is a short tag in front of the message.
#pragma once

#include <string_view>

namespace tarnholt::logger {

class ShellLevelLogger {
public:
    void Print(std::string_view message) const;    // the message alone
    void Trace(std::string_view message) const;    // "TRA | message"
    void Debug(std::string_view message) const;    // dropped: too chatty for the log
    void Info(std::string_view message) const;     // "INF | message"
    void Warning(std::string_view message) const;  // "WAR | message"
    void Error(std::string_view message) const;    // "ERR | message"
    // "FAT | message", then the process ends at once with exit code 1.
    [[noreturn]] void Fatal(std::string_view message) const;
};

}  // namespace tarnholt::logger
