#include "app/updater/replace_executable.h"

#include <filesystem>
#include <fstream>

#include "base/path.h"
#include "platform/error_text.h"
#include "platform/hidden_file.h"
#include "platform/md5.h"

namespace tarnholt::updater {
namespace {

namespace fs = std::filesystem;

std::string besideExecutable(const std::string& exe, std::string_view suffix) {
    fs::path path = PathFromUtf8(exe);
    return PathToUtf8(path.parent_path() / PathFromUtf8("." + PathToUtf8(path.filename()) + std::string(suffix)));
}

Result<std::string> readAll(client::ByteReader& source) {
    std::string content;
    char buffer[64 * 1024];
    for (;;) {
        auto n = source.Read(buffer, sizeof buffer);
        if (!n) return Fail(n.error());
        if (*n == 0) return content;
        content.append(buffer, *n);
    }
}

Status renameFile(const std::string& from, const std::string& to) {
    std::error_code ec;
    fs::rename(PathFromUtf8(from), PathFromUtf8(to), ec);
    if (ec) return Fail(Errorf("rename {} {}: {}", from, to, platform::ErrorCodeText(ec)));
    return {};
}

Status writeFile(const std::string& path, const std::string& content) {
    std::ofstream out(PathFromUtf8(path), std::ios::binary | std::ios::trunc);
    if (!out) return Fail(Errorf("open {}: cannot create the file", path));
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    out.close();
    if (!out) return Fail(Errorf("write {}: cannot write the file", path));
    // A new build must stay runnable where the system has an execute mark.
    std::error_code ec;
    fs::permissions(PathFromUtf8(path), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                            fs::perms::others_read | fs::perms::others_exec, ec);
    if (ec) return Fail(Errorf("chmod {}: {}", path, platform::ErrorCodeText(ec)));
    return {};
}

}  // namespace

std::string NewExecutablePath(const std::string& exe) { return besideExecutable(exe, ".new"); }
std::string OldExecutablePath(const std::string& exe) { return besideExecutable(exe, ".old"); }

SwapResult ReplaceExecutable(const std::string& exe, client::ByteReader& source, const std::string& expected) {
    auto content = readAll(source);
    if (!content) return {content.error(), std::nullopt};

    const std::string got = platform::Md5Hex(*content);
    const std::string want =
        platform::detail::lowerHex(reinterpret_cast<const unsigned char*>(expected.data()), expected.size());
    if (got != want) return {Errorf("updated file has wrong checksum. Expected: {}, got: {}", want, got), std::nullopt};

    const std::string newPath = NewExecutablePath(exe);
    const std::string oldPath = OldExecutablePath(exe);
    if (auto written = writeFile(newPath, *content); !written) return {written.error(), std::nullopt};

    std::error_code ec;
    fs::remove(PathFromUtf8(oldPath), ec);
    if (auto moved = renameFile(exe, oldPath); !moved) return {moved.error(), std::nullopt};
    if (auto placed = renameFile(newPath, exe); !placed) {
        if (auto restored = renameFile(oldPath, exe); !restored) {
            return {placed.error(),
                    Errorf("rollback failed: {}: {}", restored.error().message(), placed.error().message())};
        }
        return {placed.error(), std::nullopt};
    }

    // Windows keeps a running executable's file; hiding it is all we can do.
    if (fs::remove(PathFromUtf8(oldPath), ec); ec) (void)platform::HideFile(oldPath);
    return {};
}

Result<std::string> DecodeHex(const std::string& hex) {
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    // Go names the first bad byte before it complains about an odd length.
    for (char c : hex) {
        if (digit(c) >= 0) continue;
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) return Fail(Errorf("encoding/hex: invalid byte: U+{:04X} '{}'", byte, c));
        return Fail(Errorf("encoding/hex: invalid byte: U+{:04X}", byte));
    }
    if (hex.size() % 2 != 0) return Fail("encoding/hex: odd length hex string");
    std::string bytes(hex.size() / 2, '\0');
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(digit(hex[2 * i]) * 16 + digit(hex[2 * i + 1]));
    return bytes;
}

}  // namespace tarnholt::updater
