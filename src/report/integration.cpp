/*
 * Builds the list of steps that an event passes through before it is queued. The steps edit the
 * same event, so a later one sees what earlier ones wrote. Of those built here only IgnoreErrors
 * can veto; the ones without a processor keep every event and count by name alone.
 * LauncherIntegrationFilter then narrows such a list by name.
 */
#include "report/integration.h"

#include <algorithm>
#include <string_view>
#include <thread>

// GCC 12 with sanitizers warns falsely inside <regex> (GCC bug 105562).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <regex>
#pragma GCC diagnostic pop

#include "build/build_info.h"
#include "platform/host.h"
#include "report/env_vars.h"

namespace tarnholt::report {
namespace {

constexpr std::string_view kTagPrefix = "SENTRY_TAGS_";

std::string CompilerVersion() {
#if defined(__clang__)
    return "clang " __clang_version__;
#elif defined(__GNUC__)
    return "GCC " __VERSION__;
#elif defined(_MSC_VER)
    return "MSVC " + std::to_string(_MSC_FULL_VER);
#else
    return "unknown";
#endif
}

std::string MachineArch() {
#if defined(__x86_64__) || defined(_M_X64)
    return "x86_64";
#elif defined(__aarch64__) || defined(_M_ARM64)
    return "arm64";
#elif defined(__i386__) || defined(_M_IX86)
    return "x86";
#else
    return "unknown";
#endif
}

bool AddEnvironment(Event& event) {
    auto [osName, osVersion] = platform::OsNameVersion();
    // Assigning replaces a whole context of the same name, should the event already have one.
    event.contexts["os"] = {{"name", osName}, {"version", osVersion}};
    event.contexts["runtime"] = {{"name", "C++"}, {"version", CompilerVersion()}};
    ContextFields device{{"arch", MachineArch()}};
    // Zero means the count is unknown; num_cpu is then left out rather than sent as "0".
    if (unsigned cpus = std::thread::hardware_concurrency())
        device["num_cpu"] = std::to_string(cpus);
    event.contexts["device"] = std::move(device);
    return true;
}

// Nothing is linked dynamically that is worth naming: the launcher itself.
bool AddModules(Event& event) {
    event.modules = std::map<std::string, std::string>{
        {"tarnholt-launcher", std::string(build::kLauncherVersion)}};
    return true;
}

// Tags the event does not have yet come from SENTRY_TAGS_<name>=<value>.
bool AddGlobalTags(Event& event) {
    for (auto& [name, value] : EnvironmentVariables()) {
        // The prefix alone would give a tag without a name. SENTRY_TAGS_game=x gives the tag
        // "game" with value "x".
        if (!name.starts_with(kTagPrefix) || name.size() == kTagPrefix.size()) continue;
        // try_emplace leaves an existing tag as it is, so a tag from the scope wins over the
        // environment.
        event.tags.try_emplace(name.substr(kTagPrefix.size()), value);
    }
    return true;
}

}  // namespace

Result<std::vector<Integration>> DefaultIntegrations(
    const std::vector<std::string>& ignore_errors) {
    // Compiled once here and kept by the step, so a bad pattern fails the setup instead of
    // surfacing at the first capture.
    std::vector<std::regex> patterns;
    for (const auto& pattern : ignore_errors) {
        try {
            patterns.emplace_back(pattern, std::regex::ECMAScript);
        } catch (const std::regex_error& e) {
            return Fail(
                Errorf("ignored-error pattern \"{}\" does not compile: {}", pattern, e.what()));
        }
    }
    // A match anywhere in the text drops the event: "timeout" matches "read timeout after 5s". The
    // search is case-sensitive, and an empty pattern matches every text.
    auto ignore_errors_step = [patterns = std::move(patterns)](Event& event) {
        for (const auto& value : event.exception.values)
            for (const auto& pattern : patterns)
                if (std::regex_search(value.value, pattern)) return false;
        return true;
    };
    return std::vector<Integration>{
        Integration("ContextifyFrames"),  // events carry no stack frames to add source lines to
        Integration("Environment", AddEnvironment),
        Integration("Modules", AddModules),
        Integration("IgnoreErrors", std::move(ignore_errors_step)),
        Integration("IgnoreTransactions"),  // this client never sends transactions
        Integration("GlobalTags", AddGlobalTags),
    };
}

std::vector<Integration> LauncherIntegrationFilter(std::vector<Integration> integrations) {
    // Compares names with those given in DefaultIntegrations: renaming an entry there without
    // changing it here would let it through.
    std::erase_if(integrations, [](const Integration& integration) {
        return integration.Name() == "Modules" || integration.Name() == "GlobalTags";
    });
    return integrations;
}

}  // namespace tarnholt::report
