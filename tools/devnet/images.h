// The pictures of the demo network, drawn in code: landscapes (SVG) for the
// clients' backgrounds, cards and news covers, and pixel-art player heads
// (PNG) for the skin service.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.h"

namespace tarnholt::devnet {

struct Palette {
    std::string sky_top, sky_bottom, sun, far, middle, near;
    std::string sparks;  // drifting dots (embers, snow); "" for none
};

// A landscape of `width` x `height` whose ridges follow `seed`; it fills any
// box it is shown in.
std::string LandscapeSvg(const Palette& palette, uint32_t seed, int width, int height);

// A player's head, the same for the same name, `size` pixels square.
Result<std::string> HeadPng(std::string_view name, int size);

}  // namespace tarnholt::devnet
