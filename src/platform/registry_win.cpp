// Always the 64-bit view, so a 32-bit build would find the same MachineGuid.
// Errors carry the system's own text; callers log it as it is.
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <vector>

#include "platform/registry.h"
#include "platform/utf16_win.h"
#include "platform/windows_error_text.h"

namespace tarnholt::platform {
namespace {

// Reading asks for query rights alone, so a key that the user may not change can still be read.
// 0x0001 | 0x0100 = 0x0101. The view flag must stand in both masks, or a 32-bit build would write
// in one view and read in the other.
constexpr REGSAM kReadMask = KEY_QUERY_VALUE | KEY_WOW64_64KEY;  // 0x101
constexpr REGSAM kWriteMask = KEY_ALL_ACCESS | KEY_WOW64_64KEY;  // 0xF013F
static_assert(kReadMask == 0x101 && kWriteMask == 0xF013F);

// Sorts the status into a kind callers can branch on; a code not listed here stays kOther and is
// told apart by its text alone.
Error RegistryError(LSTATUS code) {
    ErrorKind kind = ErrorKind::kOther;
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND)
        kind = ErrorKind::kNotFound;
    else if (code == ERROR_ACCESS_DENIED)
        kind = ErrorKind::kPermission;
    return Error(SystemErrorText(static_cast<DWORD>(code)), kind);
}

HKEY RootOf(Hive hive) {
    return hive == Hive::kLocalMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
}

// Closes the key on every way out of a function. Copying is off because two owners would close one
// handle twice; a null h means nothing was opened.
struct OpenKey {
    HKEY h = nullptr;
    OpenKey() = default;
    OpenKey(const OpenKey&) = delete;
    OpenKey& operator=(const OpenKey&) = delete;
    ~OpenKey() {
        if (h) ::RegCloseKey(h);
    }
};

}  // namespace

Result<std::string> ReadRegistryString(Hive hive, const std::string& key,
                                       const std::string& value) {
    OpenKey k;
    if (LSTATUS rc = ::RegOpenKeyExW(RootOf(hive), Utf16(key).c_str(), 0, kReadMask, &k.h);
        rc != ERROR_SUCCESS)
        return Fail(RegistryError(rc));

    const std::wstring name = Utf16(value);
    std::vector<BYTE> data(64);
    DWORD type = 0;
    // The size goes in as the buffer's bytes and comes back as the bytes needed, so each pass sets
    // it anew. A value of 100 bytes does not fit in 64, grows the buffer to max(100, 128) = 128
    // and is then read.
    for (;;) {
        DWORD size = static_cast<DWORD>(data.size());
        LSTATUS rc = ::RegQueryValueExW(k.h, name.c_str(), nullptr, &type, data.data(), &size);
        if (rc == ERROR_MORE_DATA) {
            data.resize(std::max<size_t>(size, data.size() * 2));
            continue;
        }
        if (rc != ERROR_SUCCESS) return Fail(RegistryError(rc));
        data.resize(size);
        break;
    }
    // Text of type REG_EXPAND_SZ is returned with its %NAME% parts unexpanded.
    if (type != REG_SZ && type != REG_EXPAND_SZ)
        return Fail("The data type of the value is not a string.");

    // Stored strings need not end in a zero, and may hold more than one: the text ends at the first.
    std::wstring text(data.size() / sizeof(wchar_t), L'\0');
    // An odd last byte is left out: 7 bytes make 3 characters.
    std::memcpy(text.data(), data.data(), text.size() * sizeof(wchar_t));
    text.resize(std::wcslen(text.c_str()));
    return Utf8(text);
}

Status WriteRegistryString(Hive hive, const std::string& key, const std::string& value,
                           const std::string& text) {
    // ReadRegistryString ends the text at its first zero, so anything after one would not come
    // back.
    if (text.find('\0') != std::string::npos) return Fail("invalid argument", ErrorKind::kInvalid);
    OpenKey k;
    // Opens the key if it exists, else creates it along with any missing parents.
    LSTATUS rc = ::RegCreateKeyExW(RootOf(hive), Utf16(key).c_str(), 0, nullptr,
                                   REG_OPTION_NON_VOLATILE, kWriteMask, nullptr, &k.h, nullptr);
    if (rc != ERROR_SUCCESS) return Fail(RegistryError(rc));

    const std::wstring data = Utf16(text);
    // The size is in bytes, not characters: "abc" takes (3 + 1) * 2 = 8.
    const DWORD bytes =
        static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t));  // with its terminating zero
    rc = ::RegSetValueExW(k.h, Utf16(value).c_str(), 0, REG_SZ,
                          reinterpret_cast<const BYTE*>(data.c_str()), bytes);
    if (rc != ERROR_SUCCESS) return Fail(RegistryError(rc));
    return {};
}

}  // namespace tarnholt::platform
