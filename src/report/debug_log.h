// The client's own diagnostics: "[Sentry] 2024/03/05 14:07:08 message" lines
// on standard error when Options::Debug is set, kept apart from the launcher's
// log. No line ever carries the DSN's secret.
#pragma once

#include <fmt/format.h>

#include <string_view>
#include <utility>

namespace tarnholt::report {

class DebugLog {
public:
    explicit DebugLog(bool enabled) : enabled_(enabled) {}

    bool Enabled() const { return enabled_; }

    template <class... Args>
    void Printf(fmt::format_string<Args...> format, Args&&... args) const noexcept {
        if (!enabled_) return;
        try {
            Write(fmt::format(format, std::forward<Args>(args)...));
        } catch (...) {
            // A diagnostic that cannot be formatted is not worth a failure.
        }
    }

private:
    static void Write(std::string_view message) noexcept;

    bool enabled_;
};

}  // namespace tarnholt::report
