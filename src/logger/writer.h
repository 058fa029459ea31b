// The byte sinks the log writes through. Like an io.Writer, a write reports
// how much went out together with any error, since a partial write is useful
// to know about even when it failed.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "base/error.h"

namespace tarnholt::logger {

struct WriteResult {
    std::size_t count = 0;
    std::optional<Error> error;
};

class Writer {
public:
    virtual ~Writer() = default;
    // Implementations never throw.
    virtual WriteResult Write(std::string_view block) = 0;
};

class WriteCloser : public Writer {
public:
    virtual Status Close() = 0;
};

}  // namespace tarnholt::logger
