/*
 * Passes the shell's messages to the process-wide log, tagged by level, except that Print adds no
 * tag and Debug drops its message. Each logging method takes the source location in its own body,
 * so a log line names this file and not the shell code that made the call.
 */
#include "logger/shell_level_logger.h"

#include <cstdlib>
#include <source_location>

#include "logger/logger.h"

namespace tarnholt::logger {

namespace {

void Tagged(std::string_view tag, std::string_view message, std::source_location where) {
    // The message is an argument and not the format string, so braces in it come out as plain
    // text.
    Printf(where, "{} | {}", tag, message);
}

}  // namespace

void ShellLevelLogger::Print(std::string_view message) const {
    logger::Print(std::source_location::current(), message);
}

void ShellLevelLogger::Trace(std::string_view message) const {
    Tagged("TRA", message, std::source_location::current());
}

void ShellLevelLogger::Debug(std::string_view) const {}

void ShellLevelLogger::Info(std::string_view message) const {
    Tagged("INF", message, std::source_location::current());
}

void ShellLevelLogger::Warning(std::string_view message) const {
    Tagged("WAR", message, std::source_location::current());
}

void ShellLevelLogger::Error(std::string_view message) const {
    Tagged("ERR", message, std::source_location::current());
}

void ShellLevelLogger::Fatal(std::string_view message) const {
    Tagged("FAT", message, std::source_location::current());
    // No unwinding and no exit handlers: the shell gave up, so does the process.
    std::_Exit(1);
}

}  // namespace tarnholt::logger
