#include "platform/host.h"

#include <gtest/gtest.h>

namespace tarnholt::platform {
namespace {

TEST(Host, WindowsVersionLabels) {
    struct Case {
        uint32_t major, minor, build;
        const char* label;
    };
    const Case cases[] = {
        {6, 1, 7601, "7"},       {6, 2, 9200, "8"},       {6, 3, 9600, "8.1"},
        {10, 0, 21999, "10"},    {10, 0, 22000, "11"},    {10, 0, 26100, "11"},
        {6, 0, 6002, "unknown"}, {5, 1, 2600, "unknown"}, {10, 1, 0, "unknown"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WindowsVersionLabel(c.major, c.minor, c.build), c.label)
            << c.major << "." << c.minor << " build " << c.build;
}

TEST(Host, MachineFactsOnThisSystem) {
    auto [name, label] = OsNameVersion();
    EXPECT_EQ(name, "Linux");
    // What the network is told stays the label it knows.
    EXPECT_EQ(label, "unknown");
    EXPECT_GT(TotalMemoryMb(), 0);
    EXPECT_NE(OsLogVersion(), "unknown");
}

TEST(Host, OsReleaseNames) {
    struct Case {
        const char* text;
        const char* name;
    } cases[] = {
        {"PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nNAME=\"Debian "
         "GNU/Linux\"\nVERSION_ID=\"12\"\n",
         "Debian GNU/Linux 12 (bookworm)"},
        {"# comment\nNAME=Fedora\nVERSION_ID=40\n", "Fedora 40"},
        {"NAME='Arch Linux'\r\n", "Arch Linux"},
        {"PRETTY_NAME=\"Say \\\"hi\\\"\"\n", "Say \"hi\""},
        {"PRETTY_NAME=\nNAME=Alpine\n", "Alpine"},
        {"ID=void\n", "unknown"},
        {"", "unknown"},
    };
    for (const Case& c : cases) EXPECT_EQ(OsReleaseName(c.text), c.name) << c.text;
}

}  // namespace
}  // namespace tarnholt::platform
