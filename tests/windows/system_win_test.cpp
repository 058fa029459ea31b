// The small Windows services: MD5 through CNG, the hidden attribute, the
// process's own facts, a process opened by its id, and how their failures
// read in the log.
#include <gtest/gtest.h>

#include <objbase.h>

#include <fstream>
#include <optional>
#include <set>
#include <thread>

#include "base/path.h"
#include "platform/hidden_file.h"
#include "platform/md5.h"
#include "platform/open_folder.h"
#include "platform/other_process.h"
#include "platform/self_process.h"
#include "platform/utf16_win.h"
#include "platform/zip_reader.h"
#include "windows_support.h"

namespace tarnholt::platform {
namespace {

// Runs small platform calls against the real system and checks the outcome through a second route
// where there is one: raw Win32 attributes, a process handle, the thread's COM apartment. Helpers
// below turn an apartment or a failed result into plain text, so that a table of cases can compare
// strings. Files live in a WinTempDir and the child process is the echo program built beside the
// tests, which must therefore be there.
TEST(WindowsMd5, KnownDigestsWholeAndInBlocks) {
    EXPECT_EQ(Md5Hex(""), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(Md5Hex("abc"), "900150983cd24fb0d6963f7d28e17f72");
    const std::string text(100000, 'x');
    Md5 blocks;
    // 4093 is no multiple of MD5's 64-byte block, so every piece ends inside one and Update must
    // carry the rest over. 100000 bytes make 24 full pieces and a last one of 1768, which substr
    // cuts to length.
    for (size_t at = 0; at < text.size(); at += 4093)
        blocks.Update(std::string_view(text).substr(at, 4093));
    EXPECT_EQ(blocks.HexDigest(), Md5Hex(text));
}

TEST(WindowsHiddenFile, TheAttributeIsSetAndAMissingFileFails) {
    testing::WinTempDir dir;
    const auto file = dir.Path() / PathFromUtf8("старый.exe");
    std::ofstream(file) << "x";
    ASSERT_TRUE(HideFile(PathToUtf8(file)));
    const DWORD attributes = ::GetFileAttributesW(file.wstring().c_str());
    // The failure value has all bits set, so without this check a failed call would pass the test
    // for the hidden bit.
    ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
    EXPECT_TRUE(attributes & FILE_ATTRIBUTE_HIDDEN);
    EXPECT_FALSE(HideFile(PathToUtf8(dir.Path() / "missing")));
}

TEST(WindowsSelfProcess, ExecutablePathAndEnvironment) {
    auto self = ExecutablePath();
    ASSERT_TRUE(self);
    EXPECT_TRUE(self->ends_with("test_windows.exe")) << *self;

    ::SetEnvironmentVariableW(L"TARNHOLT_SELF", Utf16("значение").c_str());
    // The Win32 call above does not touch the C runtime's own copy of the environment, so GetEnv
    // must read the live one and turn it into UTF-8.
    EXPECT_EQ(GetEnv("TARNHOLT_SELF"), "значение");
    UnsetEnv("TARNHOLT_SELF");
    EXPECT_EQ(GetEnv("TARNHOLT_SELF"), std::nullopt);
}

TEST(WindowsOtherProcess, OpenedByIdKilledAndWaitedFor) {
    std::wstring command_line = L"\"" + Utf16(testing::EchoArgsPath()) + L"\" sleep";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    ASSERT_TRUE(::CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                 nullptr, &startup, &info));
    ::CloseHandle(info.hThread);

    // info.hProcess stays open until the end, which keeps Windows from giving the id to another
    // process before Open uses it.
    auto other = OtherProcess::Open(static_cast<int>(info.dwProcessId));
    ASSERT_TRUE(other) << other.error().Message();
    // Running out of time is a false value, not an error: the sleeping child outlasts the 100 ms.
    auto early = (*other)->WaitFor(std::chrono::milliseconds(100));
    ASSERT_TRUE(early);
    EXPECT_FALSE(*early);
    ASSERT_TRUE((*other)->Kill());
    auto ended = (*other)->WaitFor(std::chrono::seconds(10));
    ASSERT_TRUE(ended);
    EXPECT_TRUE(*ended);
    // The test's own handle confirms that the process killed was this child.
    EXPECT_EQ(::WaitForSingleObject(info.hProcess, 0), WAIT_OBJECT_0);
    ::CloseHandle(info.hProcess);
}

// A thread without COM makes the call fail, which reads as "none". Any apartment but the
// multithreaded one counts as "sta".
std::string ApartmentOfThisThread() {
    APTTYPE type;
    APTTYPEQUALIFIER qualifier;
    if (FAILED(::CoGetApartmentType(&type, &qualifier))) return "none";
    return type == APTTYPE_MTA ? "mta" : "sta";
}

// Bridge calls come on threads of their own: opening a folder sets COM up as
// the shell needs it and leaves each thread's apartment as it found it.
TEST(WindowsOpenFolder, LeavesTheThreadsApartmentAsItWas) {
    testing::WinTempDir dir;
    // A folder that does not exist makes the call fail, so no window opens during the test.
    const std::string folder = PathToUtf8(dir.Path() / "missing");
    const struct {
        const char* before;
        std::optional<DWORD> model;
    } cases[] = {
        {"none", std::nullopt}, {"sta", COINIT_APARTMENTTHREADED}, {"mta", COINIT_MULTITHREADED}};
    for (const auto& c : cases) {
        std::string was, after;
        bool opened = true;
        // A new thread for each case starts without an apartment. Joining it before the next case
        // matters: while a multithreaded apartment lives in the process, a thread that never set
        // up COM is reported as part of it, and "none" would not hold.
        std::thread([&] {
            if (c.model) ::CoInitializeEx(nullptr, *c.model);
            was = ApartmentOfThisThread();
            opened = static_cast<bool>(OpenFolder(folder));
            after = ApartmentOfThisThread();
            if (was != "none") ::CoUninitialize();
        }).join();
        EXPECT_EQ(was, c.before);
        EXPECT_EQ(after, c.before);
        EXPECT_FALSE(opened) << c.before;
    }
}

// A success becomes a text that matches none of the expected ones, so a call that wrongly succeeds
// shows up as a mismatch.
template <class T>
std::string FailureText(const std::expected<T, Error>& result) {
    return result ? "(no failure)" : result.error().Message();
}

// Each failure names the call and gives the system's own words for the code
// (Windows' or Wine's wording of the same message), never a bare number.
TEST(WindowsErrorTexts, FailuresReadAsTheSystemWordsThem) {
    testing::WinTempDir dir;
    const std::string missing = PathToUtf8(dir.Path() / PathFromUtf8("нет такого"));
    const std::string bad_name = PathToUtf8(dir.Path() / "bad<name>.zip");
    const std::string not_found[] = {"The system cannot find the file specified.",
                                     "File not found."};
    const std::string bad_parameter[] = {"The parameter is incorrect.", "Invalid parameter."};
    const std::string invalid_name[] = {
        "The filename, directory name, or volume label syntax is incorrect.", "Invalid name."};
    struct Case {
        const char* name;
        // Filled while the table is built, so all the calls have run before the loop compares the
        // first text.
        std::string got;
        std::string prefix;
        const std::string (&words)[2];
    } cases[] = {
        // Ids are multiples of 4 and far smaller: this one names nobody.
        {"a process that does not exist", FailureText(OtherProcess::Open(0x7ffffffc)),
         "OpenProcess: ", bad_parameter},
        {"hiding a missing file", FailureText(HideFile(missing)),
         "SetFileAttributes " + missing + ": ", not_found},
        {"opening a missing folder", FailureText(OpenFolder(missing)),
         "open folder " + missing + ": ", not_found},
        {"an archive with a bad name", FailureText(ZipReader::Open(bad_name)),
         "zip: can't open file: ", invalid_name},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The whole message must match one of two, such as "OpenProcess: The parameter is
        // incorrect." or the same prefix with "Invalid parameter."
        const std::set<std::string> worded = {c.prefix + c.words[0], c.prefix + c.words[1]};
        EXPECT_TRUE(worded.contains(c.got)) << c.got;
    }
}

}  // namespace
}  // namespace tarnholt::platform
