/*
 * Feeds a file to MD5 in blocks of up to 256 KiB and asks the context before each one whether to
 * stop. Exceptions are turned into errors, so a caller has one kind of failure to handle.
 */
#include "app/client/hash_file.h"

#include <cerrno>
#include <exception>
#include <filesystem>
#include <fstream>
#include <memory>
#include <system_error>

#include "base/path.h"
#include "platform/md5.h"

namespace tarnholt::client {
namespace {

// A cold verification reads gigabytes; large reads keep the system calls few.
constexpr std::size_t kBufferSize = 256 * 1024;

std::string ErrnoText(int err, const char* fallback) {
    return err != 0 ? std::generic_category().message(err) : fallback;
}

}  // namespace

Result<std::string> HashFile(const std::string& full_path, const ContextPtr& ctx) {
    try {
        const auto path = PathFromUtf8(full_path);
        std::ifstream in;
        // Unbuffered: reads go straight from the file into our buffer.
        in.rdbuf()->pubsetbuf(nullptr, 0);
        // Cleared first, so that a value left by an earlier call is not reported as the cause.
        errno = 0;
        in.open(path, std::ios::binary);
        if (!in.is_open()) {
            // Saved at once, since the status call below may change errno.
            const int err = errno;
            std::error_code ec;
            if (std::filesystem::status(path, ec).type() == std::filesystem::file_type::not_found)
                return std::string();
            return Fail(Errorf("open {}: {}", full_path, ErrnoText(err, "cannot open")));
        }

        platform::Md5 md5;
        if (!md5.Ok()) return Fail("md5: not available on this system");
        auto buffer = std::make_unique_for_overwrite<char[]>(kBufferSize);
        for (;;) {
            if (ctx) {
                if (auto ended = ctx->Err()) return Fail(*ended);
            }
            errno = 0;
            in.read(buffer.get(), kBufferSize);
            const int err = errno;
            const auto got = static_cast<std::size_t>(in.gcount());
            // A short last block sets both fail and eof and is a normal end. A 300 KiB file gives
            // 256 and then 44 KiB, while one of exactly 256 KiB needs a second read of 0 bytes to
            // reach eof.
            if (in.bad() || (in.fail() && !in.eof()))
                return Fail(Errorf("read {}: {}", full_path, ErrnoText(err, "input/output error")));
            md5.Update(std::string_view(buffer.get(), got));
            if (in.eof()) break;
        }
        return md5.HexDigest();
    } catch (const std::exception& e) {
        return Fail(Errorf("hash {}: {}", full_path, e.what()));
    }
}

}  // namespace tarnholt::client
