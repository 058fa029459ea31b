// What every process does before a front shows the interface: read the command
// line, settle the home directory, open the log, create the application object.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/flag_set.h"

namespace tarnholt::startup {

inline constexpr const char* kHelpTitle = "Tarnholt Launcher";

struct CommandLine {
    std::unique_ptr<FlagSet> flags;
    std::string dir;
    bool no_update = false;
    std::string listen;                // only with the loopback front
    std::optional<Error> parse_error;  // kept for HandleFlagsError
};

// Parses the arguments after the program's path. `withListen` adds the
// loopback front's -listen flag.
CommandLine ParseCommandLine(const std::string& program, const std::vector<std::string>& args,
                             bool with_listen = false);

// "Command line arguments:" followed by the flags' two-line descriptions.
std::string HelpText(const FlagSet& flags);

// The default home: the .tarnholt folder in the user's application-data folder
// (or the fallbacks), made absolute and created. Ends the process with exit
// code 1 when it cannot be created.
std::string GetHomeDir();

// Starts the error-report client with the launcher's settings; a client that
// cannot start is logged and the run goes on without reporting.
void StartErrorReporting();

// Sends what is queued, waiting at most 2 seconds, as the last step before
// the log closes.
void FlushErrorReports();

// Shows the help for a help request, logs any other parse error, else nothing.
void HandleFlagsError(
    const std::function<void(const std::string& title, const std::string& text)>& show_help,
    const FlagSet& flags, const std::optional<Error>& parse_error);

}  // namespace tarnholt::startup
