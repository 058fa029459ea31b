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

std::string compilerVersion() {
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

std::string machineArch() {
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

bool addEnvironment(Event& event) {
    auto [osName, osVersion] = platform::OsNameVersion();
    event.Contexts["os"] = {{"name", osName}, {"version", osVersion}};
    event.Contexts["runtime"] = {{"name", "C++"}, {"version", compilerVersion()}};
    ContextFields device{{"arch", machineArch()}};
    if (unsigned cpus = std::thread::hardware_concurrency())
        device["num_cpu"] = std::to_string(cpus);
    event.Contexts["device"] = std::move(device);
    return true;
}

// Nothing is linked dynamically that is worth naming: the launcher itself.
bool addModules(Event& event) {
    event.Modules = std::map<std::string, std::string>{
        {"tarnholt-launcher", std::string(build::LauncherVersion)}};
    return true;
}

// Tags the event does not have yet come from SENTRY_TAGS_<name>=<value>.
bool addGlobalTags(Event& event) {
    for (auto& [name, value] : EnvironmentVariables()) {
        if (!name.starts_with(kTagPrefix) || name.size() == kTagPrefix.size()) continue;
        event.Tags.try_emplace(name.substr(kTagPrefix.size()), value);
    }
    return true;
}

}  // namespace

Result<std::vector<Integration>> DefaultIntegrations(const std::vector<std::string>& ignoreErrors) {
    std::vector<std::regex> patterns;
    for (const auto& pattern : ignoreErrors) {
        try {
            patterns.emplace_back(pattern, std::regex::ECMAScript);
        } catch (const std::regex_error& e) {
            return Fail(
                Errorf("ignored-error pattern \"{}\" does not compile: {}", pattern, e.what()));
        }
    }
    auto ignoreErrorsStep = [patterns = std::move(patterns)](Event& event) {
        for (const auto& value : event.Exception.Values)
            for (const auto& pattern : patterns)
                if (std::regex_search(value.Value, pattern)) return false;
        return true;
    };
    return std::vector<Integration>{
        Integration("ContextifyFrames"),  // events carry no stack frames to add source lines to
        Integration("Environment", addEnvironment),
        Integration("Modules", addModules),
        Integration("IgnoreErrors", std::move(ignoreErrorsStep)),
        Integration("IgnoreTransactions"),  // this client never sends transactions
        Integration("GlobalTags", addGlobalTags),
    };
}

std::vector<Integration> LauncherIntegrationFilter(std::vector<Integration> integrations) {
    std::erase_if(integrations, [](const Integration& integration) {
        return integration.Name() == "Modules" || integration.Name() == "GlobalTags";
    });
    return integrations;
}

}  // namespace tarnholt::report
