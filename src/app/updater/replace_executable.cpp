/*
 * Installs a new build over an executable in steps that can be undone. ReplaceExecutable streams
 * the source to a hidden file beside the target, compares its MD5 with the expected sum, moves the
 * current file aside and moves the new one in. The target is first touched after the sum has
 * matched, and if the second move fails the first is reversed. DecodeHex turns a written checksum
 * into the raw bytes that ReplaceExecutable expects.
 */
#include "app/updater/replace_executable.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>

#include "base/path.h"
#include "platform/error_text.h"
#include "platform/hidden_file.h"
#include "platform/md5.h"

namespace tarnholt::updater {
namespace {

namespace fs = std::filesystem;

constexpr size_t kBlockSize = 256 * 1024;

// Staying in the executable's own directory keeps the later renames within one file system, where
// no copying is needed. For D/app and ".new" the result is D/.app.new.
std::string BesideExecutable(const std::string& exe, std::string_view suffix) {
    fs::path path = PathFromUtf8(exe);
    return PathToUtf8(path.parent_path() /
                      PathFromUtf8("." + PathToUtf8(path.filename()) + std::string(suffix)));
}

Status RenameFile(const std::string& from, const std::string& to) {
    std::error_code ec;
    fs::rename(PathFromUtf8(from), PathFromUtf8(to), ec);
    if (ec) return Fail(Errorf("rename {} {}: {}", from, to, platform::ErrorCodeText(ec)));
    return {};
}

// Streams `source` into `path` and gives the MD5 of what was written; on any
// failure the partial file is removed.
Result<std::string> WriteStreamed(const std::string& path, client::ByteReader& source) {
    auto failed = [&path](Error err) {
        std::error_code ec;
        fs::remove(PathFromUtf8(path), ec);
        return Fail(std::move(err));
    };
    std::ofstream out(PathFromUtf8(path), std::ios::binary | std::ios::trunc);
    // Returns directly, not through failed, since no file was opened for writing.
    if (!out) return Fail(Errorf("open {}: cannot create the file", path));
    platform::Md5 md5;
    std::unique_ptr<char[]> buffer(new char[kBlockSize]);
    for (;;) {
        auto n = source.Read(buffer.get(), kBlockSize);
        if (!n) return failed(n.error());
        // A read of zero bytes is the end of the source, not an error.
        if (*n == 0) break;
        md5.Update(std::string_view(buffer.get(), *n));
        if (!out.write(buffer.get(), static_cast<std::streamsize>(*n)))
            return failed(Errorf("write {}: cannot write the file", path));
    }
    // Closing flushes what the stream still buffers, so a full disk may show only here; the state
    // is checked again before the file is accepted.
    out.close();
    if (!out) return failed(Errorf("write {}: cannot write the file", path));
    // A new build must stay runnable where the system has an execute mark.
    std::error_code ec;
    fs::permissions(PathFromUtf8(path),
                    fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                        fs::perms::others_read | fs::perms::others_exec,
                    ec);
    if (ec) return failed(Errorf("chmod {}: {}", path, platform::ErrorCodeText(ec)));
    return md5.HexDigest();
}

}  // namespace

std::string NewExecutablePath(const std::string& exe) {
    return BesideExecutable(exe, ".new");
}
std::string OldExecutablePath(const std::string& exe) {
    return BesideExecutable(exe, ".old");
}

// Both fields of the result are empty on success. err alone means the swap failed with an
// executable still at exe; rollback_err as well means that nothing could be put back there.
SwapResult ReplaceExecutable(const std::string& exe, client::ByteReader& source,
                             const std::string& expected, int64_t listed_size) {
    const std::string new_path = NewExecutablePath(exe);
    const std::string old_path = OldExecutablePath(exe);
    // Written as it arrives, so memory stays flat; nothing beyond the listed
    // size is accepted, however far a compressed copy would inflate.
    std::optional<client::CappedReader> capped;
    // With a listed size of 0 or less there is no cap, and the source is read to its end.
    if (listed_size > 0) capped.emplace(source, listed_size, "launcher update");
    auto got = WriteStreamed(new_path, capped ? static_cast<client::ByteReader&>(*capped) : source);
    if (!got) return {got.error(), std::nullopt};

    // The expected bytes are turned into lowercase hex to match the digest's form; an MD5 of 16
    // bytes gives 32 digits.
    const std::string want = platform::detail::LowerHex(
        reinterpret_cast<const unsigned char*>(expected.data()), expected.size());
    if (*got != want) {
        std::error_code ec;
        fs::remove(PathFromUtf8(new_path), ec);
        return {Errorf("updated file has wrong checksum. Expected: {}, got: {}", want, *got),
                std::nullopt};
    }

    std::error_code ec;
    // Clears an old file left by an earlier update. An error is ignored here, because the rename
    // that follows reports its own.
    fs::remove(PathFromUtf8(old_path), ec);
    if (auto moved = RenameFile(exe, old_path); !moved) return {moved.error(), std::nullopt};
    // Between the two renames there is no file at exe, so a failure here has to bring the old one
    // back at once.
    if (auto placed = RenameFile(new_path, exe); !placed) {
        // The error from placing the new file stays the main one even when the restore fails too.
        if (auto restored = RenameFile(old_path, exe); !restored) {
            return {placed.error(), Errorf("rollback failed: {}: {}", restored.error().Message(),
                                           placed.error().Message())};
        }
        return {placed.error(), std::nullopt};
    }

    // Windows keeps a running executable's file; hiding it is all we can do.
    if (fs::remove(PathFromUtf8(old_path), ec); ec) (void)platform::HideFile(old_path);
    return {};
}

// Checks every character before converting, so digit cannot return -1 in the final loop. Empty
// input gives empty bytes.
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
        // An ASCII character is shown along with its code, so "g" reads U+0067 'g'. A byte from
        // 0x80 up is not a whole UTF-8 character by itself, so only its number is given.
        if (byte < 0x80) return Fail(Errorf("encoding/hex: invalid byte: U+{:04X} '{}'", byte, c));
        return Fail(Errorf("encoding/hex: invalid byte: U+{:04X}", byte));
    }
    if (hex.size() % 2 != 0) return Fail("encoding/hex: odd length hex string");
    std::string bytes(hex.size() / 2, '\0');
    // Two digits make one byte, high digit first: "1f" is 1 * 16 + 15 = 31.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(digit(hex[2 * i]) * 16 + digit(hex[2 * i + 1]));
    return bytes;
}

}  // namespace tarnholt::updater
