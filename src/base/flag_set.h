// Command-line flags with the syntax of Go's flag package: one or two dashes,
// "-name=value" or "-name value" for text flags, booleans set by their bare
// name and given a value only after '='. Parsing stops at the first non-flag,
// a lone "-", or after "--".
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/error.h"

namespace tarnholt {

class FlagSet {
public:
    explicit FlagSet(std::string name) : name_(std::move(name)) {}

    // The returned pointers stay valid for the life of the set.
    std::string* String(const std::string& name, const std::string& value,
                        const std::string& usage);
    bool* Bool(const std::string& name, bool value, const std::string& usage);

    // Parses the arguments after the program's path. Flags before a failing
    // argument keep their values. -h and -help give an error of kind
    // HelpRequested unless defined.
    Status Parse(const std::vector<std::string>& args);

    // Arguments left after the flags.
    const std::vector<std::string>& Args() const { return rest_; }
    const std::string& Name() const { return name_; }

    // Go's PrintDefaults: two lines per flag in name order.
    std::string Defaults() const;

    static bool IsHelpRequest(const Error& e) { return e.Message() == kHelpRequested; }

private:
    static constexpr const char* kHelpRequested = "flag: help requested";

    struct Flag {
        std::string usage;
        bool is_bool = false;
        std::unique_ptr<std::string> text;
        std::unique_ptr<bool> boolean;
    };
    // Gives false when parsing ends at this argument.
    Result<bool> ParseOne(std::vector<std::string>& args);

    std::string name_;
    std::map<std::string, Flag> flags_;
    std::vector<std::string> rest_;
};

}  // namespace tarnholt
