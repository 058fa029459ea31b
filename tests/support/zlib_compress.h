// Data in the zlib format (header, deflate, trailer), as the delivery
// service's "deflate" variants carry it.
#pragma once

#include <zlib.h>

#include <string>

namespace tarnholt::testing {

inline std::string ZlibCompress(const std::string& data, int level = Z_BEST_COMPRESSION) {
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    std::string out(size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                  reinterpret_cast<const Bytef*>(data.data()), static_cast<uLong>(data.size()),
                  level) != Z_OK)
        return {};
    out.resize(size);
    return out;
}

}  // namespace tarnholt::testing
