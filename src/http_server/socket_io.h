// Reading and writing a connected, non-blocking socket against a deadline,
// and closing it without losing the last answer.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

#include "http_server/unique_fd.h"

namespace tarnholt::http_server {

using SteadyTime = std::chrono::steady_clock::time_point;

enum class ReadOutcome { kData, kClosed, kTimedOut, kStopped };

// Waits for what the peer sends next and appends up to `max` bytes of it.
// Stopped when `stop_fd` becomes readable first; Closed also on an error.
ReadOutcome ReadSome(int fd, std::string& into, size_t max, SteadyTime deadline, int stop_fd);

// Sends all of `data` by `deadline`; false when the peer is gone, does not
// take it in time, or `stop_fd` (when not -1) becomes readable.
bool WriteAll(int fd, std::string_view data, SteadyTime deadline, int stop_fd = -1);

// Ends the sending side, then reads and drops what the client still sends,
// for a short while at most, before closing: a close with unread data would
// reset the connection and could take the answer just sent with it.
void LingeringClose(UniqueFd fd, int stop_fd);

}  // namespace tarnholt::http_server
