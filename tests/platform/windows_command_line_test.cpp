#include "platform/windows_command_line.h"

#include <gtest/gtest.h>

namespace tarnholt::platform {
namespace {

TEST(WindowsCommandLine, EscapesSoThatTheRuntimeParsesEachArgumentBack) {
    const std::pair<std::string, std::string> cases[] = {
        {"", R"("")"},
        {"plain", "plain"},
        {"a b", R"("a b")"},
        {"tab\there", "\"tab\there\""},
        {R"(a"b)", R"(a\"b)"},
        {R"(a\b)", R"(a\b)"},
        {R"(a\\"b)", R"(a\\\\\"b)"},
        {R"(a b\)", R"("a b\\")"},
        {R"(C:\Program Files\Java\bin\javaw.exe)", R"("C:\Program Files\Java\bin\javaw.exe")"},
        {R"(-Dname="x y")", R"("-Dname=\"x y\"")"},
    };
    for (const auto& [arg, escaped] : cases) EXPECT_EQ(EscapeWindowsArg(arg), escaped) << arg;
    EXPECT_EQ(WindowsCommandLine(R"(C:\j re\javaw.exe)", {"-Xmx1024m", "", "a b"}),
              R"("C:\j re\javaw.exe" -Xmx1024m "" "a b")");
}

}  // namespace
}  // namespace tarnholt::platform
