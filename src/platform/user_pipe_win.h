// Named pipes private to the user who runs us. Pipe names are machine-wide
// and a pipe made with default security can be opened by others (and is
// owned by the Administrators group in an elevated process), so the name
// carries the session and user, and the pipe gets a descriptor of its own.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "base/error.h"

namespace tarnholt::platform {

// \\.\pipe\tarnholt-ID-SESSION-USER for this process's session and user.
std::wstring UserPipeName(const std::string& id);

// Security attributes (not inheritable) whose descriptor is owned by the user
// of our process token and whose DACL grants that user alone full access.
class UserOnlySecurity {
public:
    static Result<std::unique_ptr<UserOnlySecurity>> ForCurrentUser();
    UserOnlySecurity(const UserOnlySecurity&) = delete;
    UserOnlySecurity& operator=(const UserOnlySecurity&) = delete;

    SECURITY_ATTRIBUTES* Attributes() { return &attributes_; }

private:
    UserOnlySecurity() = default;
    std::vector<unsigned char> sid_;
    std::vector<unsigned char> acl_;
    SECURITY_DESCRIPTOR descriptor_{};
    SECURITY_ATTRIBUTES attributes_{};
};

// The user SID of our process token, as its bytes.
Result<std::vector<unsigned char>> CurrentUserSid();

// The id of the process at the server end of a connected client handle; 0
// when the system does not say.
DWORD PipeServerProcessId(HANDLE client);

}  // namespace tarnholt::platform
