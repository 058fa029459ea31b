/*
 * Runs each write or close over the non-null outputs in turn, going on after a returned error, and
 * merges their results into one.
 */
#include "logger/tee_writer.h"

#include <algorithm>

namespace tarnholt::logger {

Progress<std::size_t> FailSafeTeeWriterCloser::Write(std::string_view block) {
    Progress<std::size_t> result;
    for (const auto& output : outputs_) {
        if (!output) continue;
        Progress<std::size_t> one = output->Write(block);
        // A maximum, not a sum: outputs that took 40 and 10 bytes give 40.
        result.count = std::max(result.count, one.count);
        if (!one.status && result.status) result.status = std::move(one.status);
    }
    return result;
}

Status FailSafeTeeWriterCloser::Close() {
    Status first;
    for (const auto& output : outputs_) {
        if (!output) continue;
        Status one = output->Close();
        if (!one && first) first = std::move(one);
    }
    return first;
}

}  // namespace tarnholt::logger
