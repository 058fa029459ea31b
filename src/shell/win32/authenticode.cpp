#include "shell/win32/authenticode.h"

// clang-format off
#include <windows.h>
#include <softpub.h>
#include <wincrypt.h>
#include <wintrust.h>
// clang-format on

#include <fmt/format.h>

#include "platform/utf16_win.h"
#include "platform/windows_error_text.h"

namespace tarnholt::shell::win32 {
namespace {

std::string signerName(HANDLE state) {
    CRYPT_PROVIDER_DATA* data = ::WTHelperProvDataFromStateData(state);
    CRYPT_PROVIDER_SGNR* signer = data ? ::WTHelperGetProvSignerFromChain(data, 0, FALSE, 0) : nullptr;
    CRYPT_PROVIDER_CERT* cert = signer ? ::WTHelperGetProvCertFromChain(signer, 0) : nullptr;
    if (!cert || !cert->pCert) return "";
    wchar_t name[256] = {};
    ::CertGetNameStringW(cert->pCert, CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr, name, 256);
    return platform::Utf8(name);
}

}  // namespace

Result<std::string> VerifyMicrosoftSignature(const std::wstring& file) {
    WINTRUST_FILE_INFO fileInfo{};
    fileInfo.cbStruct = sizeof fileInfo;
    fileInfo.pcwszFilePath = file.c_str();
    WINTRUST_DATA trust{};
    trust.cbStruct = sizeof trust;
    trust.dwUIChoice = WTD_UI_NONE;
    trust.fdwRevocationChecks = WTD_REVOKE_NONE;
    trust.dwUnionChoice = WTD_CHOICE_FILE;
    trust.pFile = &fileInfo;
    trust.dwStateAction = WTD_STATEACTION_VERIFY;
    GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
    const LONG verdict = ::WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &trust);
    const std::string signer = verdict == ERROR_SUCCESS ? signerName(trust.hWVTStateData) : "";
    trust.dwStateAction = WTD_STATEACTION_CLOSE;
    ::WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &trust);
    if (verdict != ERROR_SUCCESS)
        return Fail(fmt::format("no valid signature ({})", platform::SystemErrorText(static_cast<DWORD>(verdict))));
    if (signer != "Microsoft Corporation") return Fail(fmt::format("signed by \"{}\", not by Microsoft", signer));
    return signer;
}

}  // namespace tarnholt::shell::win32
