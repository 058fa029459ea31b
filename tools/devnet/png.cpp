/*
 * Turns a pixel array into PNG bytes: the rows are laid out raw, packed with zlib in one call,
 * then wrapped as a signature followed by the chunks IHDR, IDAT and IEND. One big-endian helper
 * writes the numbers and also gives the pixels their channel order.
 */
#include "png.h"

#include <zlib.h>

#include <string_view>

namespace tarnholt::devnet {
namespace {

void PutBigEndian(std::string& out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((value >> shift) & 0xff);
}

// The length counts the data alone while the CRC covers type and data, so `start` is taken after
// the length is written.
void PutChunk(std::string& out, std::string_view type, std::string_view data) {
    PutBigEndian(out, static_cast<uint32_t>(data.size()));
    const size_t start = out.size();
    out += type;
    out += data;
    const auto* checked = reinterpret_cast<const Bytef*>(out.data() + start);
    PutBigEndian(out,
                 static_cast<uint32_t>(crc32(0, checked, static_cast<uInt>(out.size() - start))));
}

}  // namespace

Result<std::string> EncodePng(int width, int height, const std::vector<uint32_t>& pixels) {
    if (width <= 0 || height <= 0 ||
        pixels.size() != static_cast<size_t>(width) * static_cast<size_t>(height))
        return Fail("png: the pixels do not fill the image");

    // Each row: filter type 0, then R G B A per pixel.
    std::string raw;
    // One filter byte per row and four bytes per pixel: a 2x3 image takes 3 * (1 + 8) = 27 bytes.
    raw.reserve(static_cast<size_t>(height) * (1 + static_cast<size_t>(width) * 4));
    for (int y = 0; y < height; ++y) {
        raw += '\0';
        for (int x = 0; x < width; ++x)
            PutBigEndian(raw, pixels[static_cast<size_t>(y) * width + x]);
    }
    uLongf packed_size = compressBound(static_cast<uLong>(raw.size()));
    std::string packed(packed_size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packed_size,
                  reinterpret_cast<const Bytef*>(raw.data()), static_cast<uLong>(raw.size()),
                  Z_BEST_COMPRESSION) != Z_OK)
        return Fail("png: cannot compress the pixels");
    // compress2 has set `packed_size` to the bytes really used; the rest of the bound is cut off.
    packed.resize(packed_size);

    std::string header;
    PutBigEndian(header, static_cast<uint32_t>(width));
    PutBigEndian(header, static_cast<uint32_t>(height));
    // The explicit count keeps the zero bytes, at which a plain literal would end.
    header += std::string("\x08\x06\x00\x00\x00",
                          5);  // 8 bits, RGBA, deflate, adaptive filters, no interlace

    std::string png("\x89PNG\r\n\x1a\n", 8);
    PutChunk(png, "IHDR", header);
    PutChunk(png, "IDAT", packed);
    PutChunk(png, "IEND", "");
    return png;
}

}  // namespace tarnholt::devnet
