/*
 * Supplies what a per-user named pipe needs: its name, security attributes tied to the user's SID,
 * and the process id of the server a client has reached. ForCurrentUser takes the SID from the
 * process token through CurrentUserSid and builds the access list and descriptor around it.
 * Failures carry the name of the Win32 call that failed.
 */
#include "platform/user_pipe_win.h"

#include "platform/utf16_win.h"
#include "platform/windows_error_text.h"

namespace tarnholt::platform {
namespace {

// Call it straight after the failing function, before another call replaces the thread's last
// error.
Error LastError(const char* what) {
    return Errorf("{}: {}", what, SystemErrorText(::GetLastError()));
}

}  // namespace

// Both ends must run in the same session as the same user to arrive at the same name: id "ui" in
// session 1 for "user" gives \\.\pipe\tarnholt-ui-1-user. If the user name cannot be read, the
// name ends after the last dash.
std::wstring UserPipeName(const std::string& id) {
    DWORD session = 0;
    ::ProcessIdToSessionId(::GetCurrentProcessId(), &session);
    wchar_t user[256] = {};
    DWORD size = 256;
    if (!::GetUserNameW(user, &size)) user[0] = L'\0';
    return L"\\\\.\\pipe\\tarnholt-" + Utf16(id) + L"-" + std::to_wstring(session) + L"-" + user;
}

Result<std::vector<unsigned char>> CurrentUserSid() {
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token))
        return Fail(LastError("OpenProcessToken"));
    // The first query has no buffer and serves only to learn the size; if that stays 0, the second
    // is skipped and the call fails.
    DWORD size = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> buffer(size);
    const BOOL ok =
        size != 0 && ::GetTokenInformation(token, TokenUser, buffer.data(), size, &size);
    // Saved before CloseHandle, which may change the last error.
    const DWORD code = ::GetLastError();
    ::CloseHandle(token);
    if (!ok) return Fail(Errorf("GetTokenInformation: {}", SystemErrorText(code)));
    PSID sid = reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid;
    const auto* bytes = static_cast<const unsigned char*>(sid);
    // The SID pointer leads into the local buffer, so the bytes themselves are copied out.
    return std::vector<unsigned char>(bytes, bytes + ::GetLengthSid(sid));
}

// The attributes point to the descriptor, which points into sid_ and acl_. The object therefore
// stays at one heap address, and neither vector may be resized once its pointer is taken.
Result<std::unique_ptr<UserOnlySecurity>> UserOnlySecurity::ForCurrentUser() {
    TARNHOLT_ASSIGN_OR_RETURN(auto sid, CurrentUserSid());
    std::unique_ptr<UserOnlySecurity> s(new UserOnlySecurity);
    s->sid_ = std::move(sid);
    PSID user = s->sid_.data();

    // The ACE structure already holds the SID's first DWORD, hence the subtraction. With a 28-byte
    // SID this is 8 + 12 - 4 + 28 = 44; the next line rounds up to a multiple of 4, as an ACL must
    // be DWORD-aligned.
    const DWORD acl_size =
        sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) - sizeof(DWORD) + ::GetLengthSid(user);
    s->acl_.resize((acl_size + 3) & ~DWORD{3});
    auto* acl = reinterpret_cast<ACL*>(s->acl_.data());
    if (!::InitializeAcl(acl, static_cast<DWORD>(s->acl_.size()), ACL_REVISION))
        return Fail(LastError("InitializeAcl"));
    if (!::AddAccessAllowedAce(acl, ACL_REVISION, FILE_ALL_ACCESS, user))
        return Fail(LastError("AddAccessAllowedAce"));
    if (!::InitializeSecurityDescriptor(&s->descriptor_, SECURITY_DESCRIPTOR_REVISION))
        return Fail(LastError("InitializeSecurityDescriptor"));
    // The user, not the Administrators group an elevated token would give.
    if (!::SetSecurityDescriptorOwner(&s->descriptor_, user, FALSE))
        return Fail(LastError("SetSecurityDescriptorOwner"));
    if (!::SetSecurityDescriptorDacl(&s->descriptor_, TRUE, acl, FALSE))
        return Fail(LastError("SetSecurityDescriptorDacl"));
    s->attributes_ = {sizeof(SECURITY_ATTRIBUTES), &s->descriptor_, FALSE};
    return s;
}

DWORD PipeServerProcessId(HANDLE client) {
    ULONG pid = 0;
    return ::GetNamedPipeServerProcessId(client, &pid) ? pid : 0;
}

}  // namespace tarnholt::platform
