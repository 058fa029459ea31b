// Whether a downloaded program carries a valid Authenticode signature whose
// signer is Microsoft, before we run it.
#pragma once

#include <string>

#include "base/error.h"

namespace tarnholt::shell::win32 {

// The signer's name when the file is validly signed by Microsoft Corporation.
Result<std::string> VerifyMicrosoftSignature(const std::wstring& file);

}  // namespace tarnholt::shell::win32
