// DPAPI bound to the Windows user account: no description, no entropy, no
// prompt. Tokens already written to launcher.json must keep opening, so the
// call and its flags stay exactly as they are.
#include <windows.h>

#include <dpapi.h>

#include <limits>

#include "base/base64.h"
#include "platform/protect.h"
#include "platform/utf16_win.h"
#include "platform/windows_error_text.h"

namespace tarnholt::platform {
namespace {

constexpr DWORD kFlags = CRYPTPROTECT_UI_FORBIDDEN;

// Takes the system's buffer over: copied out, then freed (wiped first when it held plain text).
std::string TakeBlob(DATA_BLOB& blob, bool wipe) {
    std::string out(reinterpret_cast<const char*>(blob.pbData), blob.cbData);
    if (wipe) ::SecureZeroMemory(blob.pbData, blob.cbData);
    ::LocalFree(blob.pbData);
    blob = {};
    return out;
}

DATA_BLOB InputBlob(std::string_view bytes) {
    return DATA_BLOB{static_cast<DWORD>(bytes.size()),
                     reinterpret_cast<BYTE*>(const_cast<char*>(bytes.data()))};
}

}  // namespace

Result<std::string> ProtectString(std::string_view plain) {
    if (plain.empty()) return std::string();
    if (plain.size() > std::numeric_limits<DWORD>::max())
        return Fail(
            Errorf("encryptbytes: procencryptdata: {}", SystemErrorText(ERROR_INVALID_PARAMETER)));
    DATA_BLOB in = InputBlob(plain);
    DATA_BLOB out{};
    if (!::CryptProtectData(&in, nullptr, nullptr, nullptr, nullptr, kFlags, &out))
        return Fail(Errorf("encryptbytes: procencryptdata: {}", SystemErrorText(::GetLastError())));
    return Base64Encode(TakeBlob(out, /*wipe=*/false));
}

Result<std::string> UnprotectString(std::string_view protected_text) {
    if (protected_text.empty()) return std::string();
    TARNHOLT_ASSIGN_OR_RETURN(auto blob, Base64Decode(protected_text), "decodestring: {}");
    if (blob.size() > std::numeric_limits<DWORD>::max())
        return Fail(
            Errorf("decryptbytes: procdecryptdata: {}", SystemErrorText(ERROR_INVALID_PARAMETER)));
    DATA_BLOB in = InputBlob(blob);
    DATA_BLOB out{};
    if (!::CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, kFlags, &out))
        return Fail(Errorf("decryptbytes: procdecryptdata: {}", SystemErrorText(::GetLastError())));
    return TakeBlob(out, /*wipe=*/true);
}

}  // namespace tarnholt::platform
