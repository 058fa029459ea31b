#include "platform/host.h"

#include <gtest/gtest.h>

#include <regex>

#include "platform/guid.h"
#include "support/log_capture.h"

namespace tarnholt::platform {
namespace {

TEST(Host, WindowsVersionLabels) {
    struct Case {
        uint32_t major, minor, build;
        const char* label;
    };
    const Case cases[] = {
        {6, 1, 7601, "7"},      {6, 2, 9200, "8"},        {6, 3, 9600, "8.1"},
        {10, 0, 21999, "10"},   {10, 0, 22000, "11"},     {10, 0, 26100, "11"},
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
        {"PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nNAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\n",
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

TEST(Host, UuidForms) {
    const std::pair<const char*, bool> cases[] = {
        {"0f8fad5b-d9cb-469f-a165-70867728950e", true},
        {"0F8FAD5B-D9CB-469F-A165-70867728950E", true},
        {"0f8fad5bd9cb469fa16570867728950e", true},
        {"{0f8fad5b-d9cb-469f-a165-70867728950e}", true},
        {"urn:uuid:0f8fad5b-d9cb-469f-a165-70867728950e", true},
        {"URN:UUID:0f8fad5b-d9cb-469f-a165-70867728950e", true},
        {"", false},
        {"0f8fad5b-d9cb-469f-a165-70867728950", false},
        {"0f8fad5b-d9cb-469f-a165_70867728950e", false},
        {"0f8fad5b-d9cb-469f-a165-70867728950g", false},
        {"(0f8fad5b-d9cb-469f-a165-70867728950e)", false},
        {"urn:uid::0f8fad5b-d9cb-469f-a165-70867728950e", false},
        {"0f8fad5bd9cb469fa16570867728950-", false},
    };
    for (const auto& [text, valid] : cases) EXPECT_EQ(IsValidUuid(text), valid) << text;

    std::regex v4("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
    std::string a = NewUuidV4(), b = NewUuidV4();
    EXPECT_TRUE(std::regex_match(a, v4)) << a;
    EXPECT_NE(a, b);
}

// A registry stand-in whose calls are counted.
struct FakeSources {
    Result<std::string> machine = Fail("The system cannot find the file specified.");
    Result<std::string> stored = Fail("The system cannot find the file specified.");
    Status storeResult;
    std::vector<std::string> writes;
    int reads = 0;
    int generated = 0;

    GuidSources sources() {
        return {
            [this] { ++reads; return machine; },
            [this] { ++reads; return stored; },
            [this](const std::string& id) {
                writes.push_back(id);
                if (storeResult) stored = id;
                return storeResult;
            },
            [this] { return "00000000-0000-4000-8000-00000000000" + std::to_string(++generated); },
        };
    }
};

TEST(Guid, MachineGuidWinsAndIsCached) {
    testing::LogCapture log;
    FakeSources fake;
    fake.machine = std::string("{0F8FAD5B-D9CB-469F-A165-70867728950E}");
    GuidCache cache;
    EXPECT_EQ(*LookUpGuid(fake.sources(), cache), "{0F8FAD5B-D9CB-469F-A165-70867728950E}");
    EXPECT_EQ(*LookUpGuid(fake.sources(), cache), "{0F8FAD5B-D9CB-469F-A165-70867728950E}");
    EXPECT_EQ(fake.reads, 1);
    EXPECT_TRUE(fake.writes.empty());
    EXPECT_FALSE(log.Contains("MachineGuid"));
}

TEST(Guid, FallsBackToStoredThenGeneratesAndStores) {
    testing::LogCapture log;
    FakeSources fake;
    fake.stored = std::string("not-a-uuid");
    GuidCache cache;
    auto first = LookUpGuid(fake.sources(), cache);
    ASSERT_TRUE(first);
    EXPECT_EQ(*first, "00000000-0000-4000-8000-000000000001");
    EXPECT_EQ(fake.writes, std::vector<std::string>{*first});
    EXPECT_TRUE(log.Contains("Failed to get MachineGuid: The system cannot find the file specified."));
    EXPECT_TRUE(log.Contains("Tarnholt/osuuid is invalid UUID: not-a-uuid"));

    // Same process: cached, nothing read again.
    int readsBefore = fake.reads;
    EXPECT_EQ(*LookUpGuid(fake.sources(), cache), *first);
    EXPECT_EQ(fake.reads, readsBefore);

    // Next start (fresh cache): the stored identifier is returned.
    GuidCache nextStart;
    fake.machine = std::string("bad");
    EXPECT_EQ(*LookUpGuid(fake.sources(), nextStart), *first);
    EXPECT_TRUE(log.Contains("MachineGuid is invalid UUID: bad"));
    EXPECT_EQ(fake.writes.size(), 1u);
}

TEST(Guid, StoreFailureIsReportedAndNothingCached) {
    testing::LogCapture log;
    FakeSources fake;
    fake.storeResult = Fail("Access is denied.");
    GuidCache cache;
    auto failed = LookUpGuid(fake.sources(), cache);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message(), "unable to generate and save uuid Access is denied.");
    EXPECT_TRUE(log.Contains("Failed to get Tarnholt/osuuid: The system cannot find the file specified."));
    // Not cached: the next call generates again.
    fake.storeResult = {};
    EXPECT_EQ(*LookUpGuid(fake.sources(), cache), "00000000-0000-4000-8000-000000000002");
}

TEST(Guid, AFaultInASourceGivesAnEmptyIdentifierWithoutError) {
    testing::LogCapture log;
    FakeSources fake;
    GuidSources sources = fake.sources();
    sources.newUuid = []() -> std::string { throw std::runtime_error("random source failed"); };
    GuidCache cache;
    auto got = LookUpGuid(sources, cache);
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, "");
    EXPECT_TRUE(log.Contains("(panic) Failed to get GUID: random source failed"));
    EXPECT_EQ(cache.Get(), "");
}

}  // namespace
}  // namespace tarnholt::platform
