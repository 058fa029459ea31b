// A byte sink, the shape of Go's io.Writer: process output and log text are
// piped through it.
#pragma once

#include <cstddef>
#include <string_view>
#include <utility>

#include "base/error.h"

namespace tarnholt {

class Writer {
public:
    virtual ~Writer() = default;
    // Consumes `block`; returns how many bytes were taken and whether all went well.
    virtual std::pair<size_t, Status> Write(std::string_view block) = 0;
};

}  // namespace tarnholt
