// Hands each block to several outputs so that one broken output (a full disk,
// a closed console) never costs the others their copy.
#pragma once

#include <memory>
#include <vector>

#include "base/writer.h"

namespace tarnholt::logger {

class FailSafeTeeWriterCloser : public WriteCloser {
public:
    explicit FailSafeTeeWriterCloser(std::vector<std::shared_ptr<WriteCloser>> outputs)
        : outputs_(std::move(outputs)) {}

    // Every output gets the whole block, in order. The count is the largest
    // any output reported; the error is the first one in output order.
    Progress<std::size_t> Write(std::string_view block) override;
    // Closes every output; the first error in output order is returned.
    Status Close() override;

private:
    std::vector<std::shared_ptr<WriteCloser>> outputs_;
};

}  // namespace tarnholt::logger
