#include <windows.h>

#include <objbase.h>
#include <shellapi.h>

#include "platform/open_folder.h"
#include "platform/utf16_win.h"
#include "platform/windows_error_text.h"

namespace tarnholt::platform {

// ShellExecuteEx rather than ShellExecute: its failures are system error
// codes, worded like every other, where ShellExecute's are a short list of
// its own. No message box: the caller logs the failure.
//
// The caller is a bridge thread of its own, where COM is not set up; the
// shell's handlers for a folder may be COM objects, and ShellExecuteEx wants
// a single-threaded apartment for them. A thread that already has one (or a
// multithreaded one) keeps it as it was.
Status OpenFolder(const std::string& path) {
    const HRESULT com =
        ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    struct Uninitialise {
        bool owed;
        ~Uninitialise() {
            if (owed) ::CoUninitialize();
        }
    } uninitialise{SUCCEEDED(com)};
    std::wstring folder = Utf16(path);
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = SEE_MASK_FLAG_NO_UI;
    info.lpVerb = L"explore";
    info.lpFile = folder.c_str();
    info.nShow = SW_SHOWNORMAL;
    if (!::ShellExecuteExW(&info))
        return Fail(Errorf("open folder {}: {}", path, SystemErrorText(::GetLastError())));
    return {};
}

}  // namespace tarnholt::platform
