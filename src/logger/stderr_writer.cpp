/*
 * Writes each block to standard error and flushes it, turning a short count or a failed flush into
 * an error.
 */
#include "logger/stderr_writer.h"

#include <cerrno>
#include <cstdio>
#include <system_error>

namespace tarnholt::logger {

Progress<std::size_t> StderrWriter::Write(std::string_view block) {
    Progress<std::size_t> result;
    // Cleared so that a code left by an earlier call is not given as the reason for this one.
    errno = 0;
    result.count = std::fwrite(block.data(), 1, block.size(), stderr);
    bool flushed = std::fflush(stderr) == 0;
    if (result.count < block.size() || !flushed) {
        int code = errno;
        std::string reason =
            code != 0 ? std::generic_category().message(code) : std::string("short write");
        result.status =
            Fail(Error(fmt::format("write standard error: {}", reason), ErrorKind::kIo));
    }
    return result;
}

}  // namespace tarnholt::logger
