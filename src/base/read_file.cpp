/*
 * Loads a file's bytes into one string, checking the path's status first so that a missing file
 * and a directory get their own errors before any open is tried.
 */
#include "base/read_file.h"

#include <fstream>
#include <iterator>

#include "base/path.h"

namespace tarnholt {

Result<std::string> ReadWholeFile(const std::string& utf8_path) {
    const auto path = PathFromUtf8(utf8_path);
    // The error_code overload reports failure without throwing; other status failures fall through
    // to the open below.
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    if (status.type() == std::filesystem::file_type::not_found)
        return Fail(Error(fmt::format("open {}: no such file or directory", utf8_path),
                          ErrorKind::kNotFound));
    if (status.type() == std::filesystem::file_type::directory)
        return Fail(Errorf("read {}: is a directory", utf8_path));
    // Binary mode keeps line endings as stored on Windows.
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return Fail(Error(fmt::format("open {}: permission denied or unreadable", utf8_path),
                          ErrorKind::kIo));
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Reaching the end of the file does not set bad(), only a real read failure does.
    if (in.bad())
        return Fail(Error(fmt::format("read {}: input/output error", utf8_path), ErrorKind::kIo));
    return text;
}

}  // namespace tarnholt
