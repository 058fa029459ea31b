// A Writer made from a function, like the writerFunc adapter Go code declares
// to turn a func([]byte) error into an io.Writer.
#pragma once

#include <functional>
#include <string_view>
#include <utility>

#include "base/error.h"
#include "base/writer.h"

namespace tarnholt::util {

class WriterFunc : public Writer {
public:
    explicit WriterFunc(std::function<Status(std::string_view)> fn) : fn_(std::move(fn)) {}

    // The whole block counts as written; the status is the function's.
    Progress<std::size_t> Write(std::string_view block) override {
        return {block.size(), fn_(block)};
    }

private:
    std::function<Status(std::string_view)> fn_;
};

}  // namespace tarnholt::util
