// Windows has no permission bits; of `mode` only the owner's write bit means
// something: a new file without it is made read-only. An existing file keeps
// its read-only attribute, and the replacement goes ahead over it as a rename
// over a read-only file does on Linux.
#include <windows.h>

#include <algorithm>
#include <atomic>

#include "platform/atomic_file.h"
#include "platform/utf16_win.h"
#include "platform/windows_error_text.h"

namespace tarnholt::platform {
namespace {

Error OsError(std::string_view op, const std::string& path, DWORD code) {
    return Errorf("{} {}: {}", op, path, SystemErrorText(code));
}

std::string TempNameFor(const std::string& path) {
    static std::atomic<unsigned> counter{0};
    auto slash = path.find_last_of("/\\");
    std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    return fmt::format("{}.{}.tmp-{}-{}-{}", dir, base, ::GetCurrentProcessId(), ::GetTickCount64(),
                       ++counter);
}

void RemoveTemp(const std::wstring& temp) {
    ::SetFileAttributesW(temp.c_str(), FILE_ATTRIBUTE_NORMAL);  // a read-only file refuses deletion
    ::DeleteFileW(temp.c_str());
}

}  // namespace

Status WriteFileAtomic(const std::string& path, std::string_view bytes, unsigned mode) {
    const std::wstring target = Utf16(path);
    const DWORD existing = ::GetFileAttributesW(target.c_str());
    const bool exists = existing != INVALID_FILE_ATTRIBUTES;
    const bool read_only = exists ? (existing & FILE_ATTRIBUTE_READONLY) != 0 : (mode & 0200) == 0;

    // Made read-only from the start: the handle still writes, later opens do not.
    std::string temp;
    std::wstring wide_temp;
    HANDLE file = INVALID_HANDLE_VALUE;
    for (int attempt = 0; attempt < 16 && file == INVALID_HANDLE_VALUE; ++attempt) {
        temp = TempNameFor(path);
        wide_temp = Utf16(temp);
        file = ::CreateFileW(wide_temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                             read_only ? FILE_ATTRIBUTE_READONLY : FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE && ::GetLastError() != ERROR_FILE_EXISTS)
            return Fail(OsError("open", temp, ::GetLastError()));
    }
    if (file == INVALID_HANDLE_VALUE) return Fail(OsError("open", temp, ERROR_FILE_EXISTS));

    auto abandon = [&](std::string_view op, const std::string& what, DWORD code) {
        if (file != INVALID_HANDLE_VALUE) ::CloseHandle(file);
        RemoveTemp(wide_temp);
        return Fail(OsError(op, what, code));
    };
    for (std::size_t done = 0; done < bytes.size();) {
        DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 30)),
              written = 0;
        if (!::WriteFile(file, bytes.data() + done, chunk, &written, nullptr))
            return abandon("write", temp, ::GetLastError());
        done += written;
    }
    if (!::FlushFileBuffers(file)) return abandon("sync", temp, ::GetLastError());
    if (!::CloseHandle(file)) {
        file = INVALID_HANDLE_VALUE;
        return abandon("close", temp, ::GetLastError());
    }
    file = INVALID_HANDLE_VALUE;

    // MoveFileExW refuses to replace a read-only file; the attribute is put
    // back by the replacement itself, or restored when the move fails.
    const bool unlock = exists && read_only && !(existing & FILE_ATTRIBUTE_DIRECTORY);
    if (unlock) {
        const DWORD writable = existing & ~FILE_ATTRIBUTE_READONLY;
        ::SetFileAttributesW(target.c_str(), writable ? writable : FILE_ATTRIBUTE_NORMAL);
    }
    if (!::MoveFileExW(wide_temp.c_str(), target.c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        const DWORD code = ::GetLastError();
        if (unlock) ::SetFileAttributesW(target.c_str(), existing);
        return abandon("rename", path, code);
    }
    return {};
}

}  // namespace tarnholt::platform
