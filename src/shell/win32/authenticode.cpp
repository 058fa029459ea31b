/*
 * Ties an Authenticode check to one open file handle, so the bytes that are checked are those the
 * caller holds. HeldFile::Open takes the handle, VerifyMicrosoftSignature passes it to Verify, and
 * Verify asks SignerName for the signer while the trust provider's state is still open. A second
 * pass without revocation follows only when the first could not learn the revocation status.
 */
#include "shell/win32/authenticode.h"

// clang-format off
#include <windows.h>
#include <softpub.h>
#include <wincrypt.h>
#include <wintrust.h>
// clang-format on

#include <fmt/format.h>

#include <utility>

#include "logger/logger.h"
#include "platform/utf16_win.h"
#include "platform/windows_error_text.h"

namespace tarnholt::shell::win32 {
namespace {

// Works only between the VERIFY and CLOSE calls in Verify: the data, signer and certificate
// pointers all belong to that state. A missing link gives an empty name, which the signer
// comparison then refuses.
std::string SignerName(HANDLE state) {
    CRYPT_PROVIDER_DATA* data = ::WTHelperProvDataFromStateData(state);
    CRYPT_PROVIDER_SGNR* signer =
        data ? ::WTHelperGetProvSignerFromChain(data, 0, FALSE, 0) : nullptr;
    CRYPT_PROVIDER_CERT* cert = signer ? ::WTHelperGetProvCertFromChain(signer, 0) : nullptr;
    if (!cert || !cert->pCert) return "";
    // Room for 255 characters and the terminator; a longer name would be cut and so fail the exact
    // comparison.
    wchar_t name[256] = {};
    ::CertGetNameStringW(cert->pCert, CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr, name, 256);
    return platform::Utf8(name);
}

// One WinVerifyTrust pass over the file as the handle has it.
LONG Verify(const HeldFile& file, bool check_revocation, std::string& signer) {
    ::SetFilePointer(file.Handle(), 0, nullptr, FILE_BEGIN);
    WINTRUST_FILE_INFO file_info{};
    file_info.cbStruct = sizeof file_info;
    file_info.pcwszFilePath = file.Path().c_str();
    // With a handle given, the trust provider reads through it instead of opening the path again.
    file_info.hFile = file.Handle();
    WINTRUST_DATA trust{};
    trust.cbStruct = sizeof trust;
    trust.dwUIChoice = WTD_UI_NONE;
    trust.fdwRevocationChecks = check_revocation ? WTD_REVOKE_WHOLECHAIN : WTD_REVOKE_NONE;
    trust.dwProvFlags = check_revocation ? WTD_REVOCATION_CHECK_CHAIN : WTD_REVOCATION_CHECK_NONE;
    trust.dwUnionChoice = WTD_CHOICE_FILE;
    trust.pFile = &file_info;
    // Keeps the provider's state alive after the call, so that the signer can be read; it must be
    // released by the CLOSE call below.
    trust.dwStateAction = WTD_STATEACTION_VERIFY;
    GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
    const LONG verdict = ::WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &trust);
    // Must come before the state is closed. A failed verdict yields no name.
    signer = verdict == ERROR_SUCCESS ? SignerName(trust.hWVTStateData) : "";
    // Runs whatever the verdict was, since a failed check holds state too.
    trust.dwStateAction = WTD_STATEACTION_CLOSE;
    ::WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &trust);
    return verdict;
}

}  // namespace

Result<HeldFile> HeldFile::Open(const std::wstring& path) {
    // Leaving out write and delete sharing also makes the open fail while another program has the
    // file open for writing.
    HANDLE handle = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return Fail(fmt::format("open {}: {}", platform::Utf8(path),
                                platform::SystemErrorText(::GetLastError())));
    return HeldFile(handle, path);
}

// The source is left with the invalid value, so its destructor does not close a handle that has
// moved on.
HeldFile::HeldFile(HeldFile&& other) noexcept
    : handle_(std::exchange(other.handle_, INVALID_HANDLE_VALUE)), path_(std::move(other.path_)) {}

HeldFile::~HeldFile() {
    if (handle_ != INVALID_HANDLE_VALUE) ::CloseHandle(handle_);
}

Result<std::string> VerifyMicrosoftSignature(const HeldFile& file) {
    std::string signer;
    LONG verdict = Verify(file, true, signer);
    // Offline, or the revocation servers out of reach: the signature itself
    // still counts, and the log says it was taken on trust.
    if (verdict == CERT_E_REVOCATION_FAILURE || verdict == CRYPT_E_REVOCATION_OFFLINE) {
        TLOG(
            "The installer's certificates could not be checked for revocation ({}); checking the "
            "signature alone",
            platform::SystemErrorText(static_cast<DWORD>(verdict)));
        // Replaces both verdict and signer, so the checks below apply to this pass in full.
        verdict = Verify(file, false, signer);
    }
    if (verdict != ERROR_SUCCESS)
        return Fail(fmt::format("no valid signature ({})",
                                platform::SystemErrorText(static_cast<DWORD>(verdict))));
    // An exact, case-sensitive match: a valid signature by anyone else fails here.
    if (signer != "Microsoft Corporation")
        return Fail(fmt::format("signed by \"{}\", not by Microsoft", signer));
    return signer;
}

}  // namespace tarnholt::shell::win32
