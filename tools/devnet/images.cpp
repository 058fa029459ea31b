/*
 * Draws the network's pictures from numbers alone, without image files. LandscapeSvg feeds a seed
 * to a small generator and writes SVG text layer by layer, from the sky to the nearest ridge.
 * HeadPng hashes a name, picks colours from the hash for an 8 by 8 face, scales that up and hands
 * the pixels to the PNG encoder.
 */
#include "images.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <vector>

#include "png.h"

namespace tarnholt::devnet {
namespace {

// A small deterministic generator: the same seed draws the same picture.
class Dice {
public:
    // The multiplication spreads neighbouring seeds apart. The added constant keeps seed 0 from
    // starting at state zero, where the shifts and xors in Next would give zero forever.
    explicit Dice(uint32_t seed) : state_(seed * 2654435761u + 0x9e3779b9u) {}
    uint32_t Next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return state_;
    }
    // A whole number in [low, high].
    int Between(int low, int high) {
        // Needs low <= high. Between(55, 80) has 26 possible values: Next() % 26 gives 0 to 25,
        // added to 55.
        return low + static_cast<int>(Next() % static_cast<uint32_t>(high - low + 1));
    }

private:
    uint32_t state_;
};

// 32-bit FNV-1a. Reading the bytes as unsigned keeps the hash of non-ASCII names the same whether
// char is signed or not.
uint32_t HashOf(std::string_view text) {
    uint32_t h = 2166136261u;
    for (unsigned char c : text) h = (h ^ c) * 16777619u;
    return h;
}

// A closed ridge from the left edge to the right one, filled down to the bottom.
std::string Ridge(Dice& dice, int width, int height, int base_y, int swing, int steps,
                  const std::string& fill) {
    std::string d = fmt::format("M0 {}", height);
    // Draws steps + 1 points, so the last x is exactly the width. With width 1600 and 9 steps, x
    // runs 0, 177, 355 and so on to 1600.
    for (int i = 0; i <= steps; ++i) {
        const int x = width * i / steps;
        const int y = base_y + dice.Between(-swing, swing);
        d += fmt::format(" L{} {}", x, y);
    }
    d += fmt::format(" L{} {} Z", width, height);
    return fmt::format(R"svg(<path d="{}" fill="{}"/>)svg", d, fill);
}

}  // namespace

std::string LandscapeSvg(const Palette& p, uint32_t seed, int width, int height) {
    Dice dice(seed);
    std::string svg = fmt::format(
        R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="{0}" height="{1}" viewBox="0 0 {0} {1}" )svg"
        R"svg(preserveAspectRatio="xMidYMid slice">)svg"
        R"svg(<defs><linearGradient id="sky" x1="0" y1="0" x2="0" y2="1">)svg"
        R"svg(<stop offset="0" stop-color="{2}"/><stop offset="1" stop-color="{3}"/></linearGradient>)svg"
        R"svg(<radialGradient id="glow"><stop offset="0" stop-color="{4}" stop-opacity="0.55"/>)svg"
        R"svg(<stop offset="1" stop-color="{4}" stop-opacity="0"/></radialGradient></defs>)svg"
        R"svg(<rect width="{0}" height="{1}" fill="url(#sky)"/>)svg",
        width, height, p.sky_top, p.sky_bottom, p.sun);
    // For a width of 1600 the sun's centre lies between 880 and 1280, right of the middle.
    const int sun_x = width * dice.Between(55, 80) / 100;
    const int sun_y = height * dice.Between(18, 32) / 100;
    const int sun_r = height / 10;
    svg += fmt::format(R"svg(<circle cx="{}" cy="{}" r="{}" fill="url(#glow)"/>)svg", sun_x, sun_y,
                       sun_r * 3);
    svg += fmt::format(R"svg(<circle cx="{}" cy="{}" r="{}" fill="{}"/>)svg", sun_x, sun_y, sun_r,
                       p.sun);
    // Each spark takes five draws from the same dice, 300 in all, so a palette with sparks gets
    // other ridges than one without, even for the same seed.
    if (!p.sparks.empty()) {
        for (int i = 0; i < 60; ++i)
            svg += fmt::format(R"svg(<circle cx="{}" cy="{}" r="{}" fill="{}" opacity="0.{}"/>)svg",
                               dice.Between(0, width), dice.Between(0, height),
                               dice.Between(1, 3) * height / 600 + 1, p.sparks, dice.Between(3, 9));
    }
    // SVG paints later shapes over earlier ones, so the far ridge comes first. For a height of 900
    // the three ridges lie around y 495, 630 and 756 and swing by 100, 64 and 30.
    svg += Ridge(dice, width, height, height * 55 / 100, height / 9, 9, p.far);
    svg += Ridge(dice, width, height, height * 70 / 100, height / 14, 13, p.middle);
    svg += Ridge(dice, width, height, height * 84 / 100, height / 30, 17, p.near);
    svg += "</svg>";
    return svg;
}

Result<std::string> HeadPng(std::string_view name, int size) {
    static constexpr std::array<uint32_t, 5> kSkins{0xf1c27dff, 0xe0ac69ff, 0xc68642ff, 0x8d5524ff,
                                                    0xffdbacff};
    static constexpr std::array<uint32_t, 6> kHairs{0x2c1b10ff, 0x6b4423ff, 0xd6b370ff,
                                                    0xa52a2aff, 0x1c1c1cff, 0x8a8f99ff};
    static constexpr std::array<uint32_t, 4> kEyes{0x3b6fd8ff, 0x3f8f4aff, 0x6b4423ff, 0x7a5cc2ff};
    // Skin, hair and eyes take the hash from bits 0, 8 and 16 upwards, and the fringe tests bit
    // 24, so the features do not simply change together.
    const uint32_t h = HashOf(name);
    const uint32_t skin = kSkins[h % kSkins.size()];
    const uint32_t hair = kHairs[(h >> 8) % kHairs.size()];
    const uint32_t eye = kEyes[(h >> 16) % kEyes.size()];
    const uint32_t white = 0xffffffff;
    const uint32_t mouth = 0x7a3b2eff;

    // 8 x 8 face: two rows of hair, a fringe, eyes on row 4, mouth on row 6.
    std::array<uint32_t, 64> face{};
    face.fill(skin);
    // Cells are numbered row * 8 + column, counted from 0: 16 and 23 are the two ends of row 2,
    // and 33 is row 4, column 1.
    for (int x = 0; x < 8; ++x) face[x] = face[8 + x] = hair;
    face[16] = face[23] = hair;
    if (h & 0x1000000) face[17] = face[22] = hair;  // a fuller fringe for some
    face[33] = white, face[34] = eye, face[37] = eye, face[38] = white;
    face[51] = face[52] = mouth;

    // Below 8 pixels some cells of the face would get no pixel, and zero would divide by zero
    // below. The upper bound keeps the pixel buffer at 1 MiB or less.
    if (size < 8) size = 8;
    if (size > 512) size = 512;
    std::vector<uint32_t> pixels(static_cast<size_t>(size) * size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            // Each pixel takes the colour of the cell it falls in: at size 128, y = 40 gives 40 *
            // 8 / 128 = 2, the third row.
            uint32_t c = face[(y * 8 / size) * 8 + x * 8 / size];
            // A darker rim gives the flat face a little depth.
            const int edge = std::max(1, size / 24);
            // At size 128 the rim is 128 / 24 = 5 pixels wide. Its colours drop to three quarters,
            // such as 241 to 180, while alpha stays full.
            if (x < edge || y < edge || x >= size - edge || y >= size - edge) {
                const uint32_t r = ((c >> 24) & 0xff) * 3 / 4, g = ((c >> 16) & 0xff) * 3 / 4,
                               b = ((c >> 8) & 0xff) * 3 / 4;
                c = (r << 24) | (g << 16) | (b << 8) | 0xff;
            }
            pixels[static_cast<size_t>(y) * size + x] = c;
        }
    return EncodePng(size, size, pixels);
}

}  // namespace tarnholt::devnet
