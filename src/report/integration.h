// Integrations: named steps that fill in or veto each event before it is
// queued. The client starts from DefaultIntegrations(); Options may filter
// that list, and the names that remain are reported in sdk.integrations.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "base/error.h"
#include "report/event.h"

namespace tarnholt::report {

class Integration {
public:
    // Edits the event; false drops it.
    using Processor = std::function<bool(Event&)>;

    explicit Integration(std::string name, Processor process = nullptr)
        : name_(std::move(name)), process_(std::move(process)) {}

    const std::string& Name() const { return name_; }
    // True when the event is to be kept.
    bool Process(Event& event) const { return !process_ || process_(event); }

private:
    std::string name_;
    Processor process_;
};

using IntegrationFilter = std::function<std::vector<Integration>(std::vector<Integration>)>;

// In order: ContextifyFrames, Environment, Modules, IgnoreErrors,
// IgnoreTransactions, GlobalTags. `ignore_errors` are ECMAScript patterns
// searched for in the exception text; a pattern that does not compile fails.
Result<std::vector<Integration>> DefaultIntegrations(
    const std::vector<std::string>& ignore_errors = {});

// The launcher's choice: everything but Modules and GlobalTags, order kept.
std::vector<Integration> LauncherIntegrationFilter(std::vector<Integration> integrations);

}  // namespace tarnholt::report
