// A byte sink, the shape of Go's io.Writer: process output and log text go
// through it. A write reports how much went out together with how it went,
// since a partial write is worth knowing about even when it failed.
#pragma once

#include <cstddef>
#include <string_view>

#include "base/error.h"

namespace tarnholt {

class Writer {
public:
    virtual ~Writer() = default;
    // Consumes `block`. Implementations never throw.
    virtual Progress<std::size_t> Write(std::string_view block) = 0;
};

class WriteCloser : public Writer {
public:
    virtual Status Close() = 0;
};

}  // namespace tarnholt
