// Go's fmt.Sprint, Sprintln and Sprintf over template values: verbs, flags,
// width and precision, and the in-band error forms such as "%!d(string=x)".
// A nil Value is Go's nil interface.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "tmpl/value.h"

namespace tarnholt::tmpl {

// Formatting stops soon after the result passes max_bytes (then longer than it).
std::string Sprint(std::span<const Value> args, std::size_t max_bytes = SIZE_MAX);
std::string Sprintln(std::span<const Value> args, std::size_t max_bytes = SIZE_MAX);
std::string Sprintf(std::string_view format, std::span<const Value> args,
                    std::size_t max_bytes = SIZE_MAX);

}  // namespace tarnholt::tmpl
