// Per-user protection of short secrets (account tokens) kept in launcher.json.
// The protected form is the Base64 text of an opaque blob that only the same
// operating-system user can open again. The empty text is its own protected form.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"

namespace tarnholt::platform {

// Errors read "encryptbytes: procencryptdata: <cause>".
Result<std::string> ProtectString(std::string_view plain);

// Errors read "decodestring: <cause>" for text that is not Base64 and
// "decryptbytes: procdecryptdata: <cause>" for a blob that cannot be opened.
Result<std::string> UnprotectString(std::string_view protected_text);

}  // namespace tarnholt::platform
