/*
 * Turns a program's argument list into typed flag values. String and Bool register a flag and hand
 * back a pointer to a value the set owns; Parse later writes to that same value, so flags are
 * registered before parsing and read after it. Parse works on a copy of the arguments from which
 * ParseOne takes one flag at a time off the front, until it reports the end or an error. What is
 * left becomes the positional arguments.
 */
#include "base/flag_set.h"

#include <optional>

#include <fmt/format.h>

namespace tarnholt {
namespace {

// Matching is exact, so "yes" or "tRUE" gives nullopt, which ParseOne turns into an error.
std::optional<bool> ParseBool(const std::string& s) {
    if (s == "1" || s == "t" || s == "T" || s == "TRUE" || s == "true" || s == "True") return true;
    if (s == "0" || s == "f" || s == "F" || s == "FALSE" || s == "false" || s == "False")
        return false;
    return std::nullopt;
}

// Go's %q for the texts a user types.
std::string Quote(const std::string& s) {
    std::string out = "\"";
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c < 0x20 || c == 0x7f) {
            out += fmt::format("\\x{:02x}", c);
        } else {
            // Bytes from 0x80 up pass unchanged, so UTF-8 text stays readable in the message.
            out += char(c);
        }
    }
    return out + "\"";
}

}  // namespace

std::string* FlagSet::String(const std::string& name, const std::string& value,
                             const std::string& usage) {
    Flag& f = flags_[name];
    f.usage = usage;
    f.text = std::make_unique<std::string>(value);
    return f.text.get();
}

bool* FlagSet::Bool(const std::string& name, bool value, const std::string& usage) {
    Flag& f = flags_[name];
    f.usage = usage;
    f.is_bool = true;
    f.boolean = std::make_unique<bool>(value);
    return f.boolean.get();
}

Status FlagSet::Parse(const std::vector<std::string>& args) {
    std::vector<std::string> pending = args;
    while (true) {
        auto more = ParseOne(pending);
        if (!more) {
            // After a failure the rest starts wherever ParseOne stopped: a flag with bad syntax is
            // still in it, an undefined one has already been taken off.
            rest_ = pending;
            return Fail(more.error());
        }
        if (!*more) break;
    }
    rest_ = pending;
    return {};
}

Result<bool> FlagSet::ParseOne(std::vector<std::string>& args) {
    if (args.empty()) return false;
    const std::string s = args.front();
    // An empty argument or a lone "-" is too short for a flag and stays as the first positional
    // argument.
    if (s.size() < 2 || s[0] != '-') return false;
    size_t dashes = 1;
    if (s[1] == '-') {
        dashes = 2;
        if (s.size() == 2) {
            // The "--" itself is dropped, so arguments after it are positional even when they
            // begin with a dash.
            args.erase(args.begin());
            return false;
        }
    }
    std::string name = s.substr(dashes);
    if (name.empty() || name[0] == '-' || name[0] == '=')
        return Fail(fmt::format("bad flag syntax: {}", s));
    args.erase(args.begin());

    bool has_value = false;
    std::string value;
    // Only the first '=' splits: "-o=a=b" gives name "o" and value "a=b", and "-o=" gives an empty
    // value that still counts as given.
    if (auto eq = name.find('=', 1); eq != std::string::npos) {
        value = name.substr(eq + 1);
        name.resize(eq);
        has_value = true;
    }
    auto it = flags_.find(name);
    if (it == flags_.end()) {
        if (name == "help" || name == "h") return Fail(kHelpRequested);
        return Fail(fmt::format("flag provided but not defined: -{}", name));
    }
    Flag& flag = it->second;
    // A boolean never looks at the next argument: "-v false" sets v to true, and "false" then ends
    // parsing as a non-flag.
    if (flag.is_bool) {
        if (!has_value) {
            *flag.boolean = true;
        } else if (auto b = ParseBool(value)) {
            *flag.boolean = *b;
        } else {
            return Fail(
                fmt::format("invalid boolean value {} for -{}: parse error", Quote(value), name));
        }
        return true;
    }
    // The next argument is taken whatever it looks like, so "-o -v" stores "-v" as the value of o.
    if (!has_value && !args.empty()) {
        value = args.front();
        args.erase(args.begin());
        has_value = true;
    }
    if (!has_value) return Fail(fmt::format("flag needs an argument: -{}", name));
    *flag.text = value;
    return true;
}

std::string FlagSet::Defaults() const {
    std::string out;
    for (const auto& [name, flag] : flags_) {
        std::string line = "  -" + name;
        // The type word counts toward the length tested below: "  -v" has 4 characters and keeps
        // its usage on the line, "  -o string" has 11 and does not.
        if (!flag.is_bool) line += " string";
        // Go puts a one-letter flag's usage on the same line.
        line += line.size() <= 4 ? "\t" : "\n    \t";
        out += line + flag.usage + "\n";
    }
    return out;
}

}  // namespace tarnholt
