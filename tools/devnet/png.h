// A minimal PNG writer (8-bit RGBA, no interlace) on zlib, for the images the
// demo network draws in code.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/error.h"

namespace tarnholt::devnet {

// `pixels` holds width*height colours 0xRRGGBBAA, rows from the top.
Result<std::string> EncodePng(int width, int height, const std::vector<uint32_t>& pixels);

}  // namespace tarnholt::devnet
