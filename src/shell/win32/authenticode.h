// Whether a downloaded program carries a valid Authenticode signature whose
// signer is Microsoft, before we run it.
#pragma once

#include <windows.h>

#include <string>

#include "base/error.h"

namespace tarnholt::shell::win32 {

// A downloaded program opened for reading, others allowed to read it and
// nothing else: while this is open no program of the user can change,
// replace, rename or delete it, so what is checked through it is what runs.
class HeldFile {
public:
    static Result<HeldFile> Open(const std::wstring& path);
    HeldFile(HeldFile&& other) noexcept;
    HeldFile& operator=(HeldFile&&) = delete;
    ~HeldFile();

    HANDLE Handle() const { return handle_; }
    const std::wstring& Path() const { return path_; }

private:
    HeldFile(HANDLE handle, std::wstring path) : handle_(handle), path_(std::move(path)) {}
    HANDLE handle_;
    std::wstring path_;
};

// The signer's name when the file is validly signed by Microsoft Corporation,
// read through the held handle. Revocation is checked along the whole chain;
// only when it cannot be (no network) is the signature taken without it.
Result<std::string> VerifyMicrosoftSignature(const HeldFile& file);

}  // namespace tarnholt::shell::win32
