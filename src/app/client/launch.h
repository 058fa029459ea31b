// Starting the game: what the caller hears of it and the heap limit offered.
// The operations themselves are methods of Session (launch.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/error.h"
#include "base/writer.h"

namespace tarnholt::client {

struct LaunchOptions {
    // Called once the game has ended with its last output and the exit error
    // (none on a clean exit or after the user stopped it).
    std::function<void(std::string output, std::optional<Error> err)> on_done;
    // Sees the game's output as it comes; its failure stops the copying.
    std::shared_ptr<Writer> output_sink;
};

// How much of the game's newest output a launch keeps for on_done.
inline constexpr size_t kLaunchOutputBytes = 64 * 1024;

// The largest heap (MB) a user may choose: physical memory within [512, 8192].
int64_t MaxJavaMemory();

}  // namespace tarnholt::client
