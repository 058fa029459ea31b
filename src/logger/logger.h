// The process-wide text log. After Init every line goes both to the rotating
// log file and to standard error; before it, to standard error alone.
//
//   TLOG("Home dir: {}", home);
//   -> 2024/03/05 14:07:08 home.cpp:42: Home dir: /home/ann/.tarnholt
#pragma once

#include <memory>
#include <source_location>
#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "base/writer.h"

namespace tarnholt::logger {

class RotatingFile;

// Sends the log to the file at `path` (UTF-8) as well as to standard error,
// and adds the source file and line to each line. Nothing is opened or created
// until the first line is written.
void Init(const std::string& path);

// Closes the log file if Init was called; the next line opens it again.
void Close();

// Writes one line. Never fails and never throws: a line that cannot reach one
// output still reaches the others.
void Print(std::source_location where, std::string_view message) noexcept;

// Print with a fmt format string, checked at compile time.
template <class... Args>
void Printf(std::source_location where, fmt::format_string<Args...> format,
            Args&&... args) noexcept {
    try {
        Print(where, fmt::format(format, std::forward<Args>(args)...));
    } catch (...) {
        // A value whose formatting throws costs its line, nothing more.
    }
}

// Init's wiring with the outputs given: tests pass a file with its own clock
// and a standard-error stand-in (nullptr: the real standard error).
void InitWithOutputs(std::shared_ptr<RotatingFile> file, std::shared_ptr<WriteCloser> error_output);

// Back to the state before Init, with standard error replaced by
// `error_output` when given.
void ResetForTest(std::shared_ptr<WriteCloser> error_output = nullptr);

}  // namespace tarnholt::logger

#define TLOG(...) ::tarnholt::logger::Printf(std::source_location::current(), __VA_ARGS__)
