/*
 * Checks how LookUpGuid finds an identifier for the computer: the cache first, then the machine
 * source, then the stored one, and last a newly generated one that is written back. A source that
 * fails or holds something other than a UUID is logged and passed over. FakeSources supplies the
 * sources as callbacks and counts their use, and a new GuidCache stands for a new process.
 */
#include "app/machine_id.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/log_capture.h"

namespace tarnholt::app {
namespace {

// A registry stand-in whose calls are counted.
struct FakeSources {
    // Both lookups fail unless a test assigns a value, so the default path ends in generation.
    Result<std::string> machine = Fail("The system cannot find the file specified.");
    Result<std::string> stored = Fail("The system cannot find the file specified.");
    Status store_result;
    std::vector<std::string> writes;
    int reads = 0;
    // Becomes the last digit of the generated UUID, so the text keeps its valid length only up to
    // 9.
    int generated = 0;

    // The callbacks hold this, so the object must outlive them, and changes to its fields after
    // the call still take effect.
    GuidSources Sources() {
        return {
            [this] {
                ++reads;
                return machine;
            },
            [this] {
                ++reads;
                return stored;
            },
            [this](const std::string& id) {
                writes.push_back(id);
                // A later lookup sees the identifier only if the write succeeded.
                if (store_result) stored = id;
                return store_result;
            },
            [this] { return "00000000-0000-4000-8000-00000000000" + std::to_string(++generated); },
        };
    }
};

TEST(Guid, MachineGuidWinsAndIsCached) {
    testing::LogCapture log;
    FakeSources fake;
    // Braces are accepted and come back unchanged.
    fake.machine = std::string("{0F8FAD5B-D9CB-469F-A165-70867728950E}");
    GuidCache cache;
    EXPECT_EQ(*LookUpGuid(fake.Sources(), cache), "{0F8FAD5B-D9CB-469F-A165-70867728950E}");
    EXPECT_EQ(*LookUpGuid(fake.Sources(), cache), "{0F8FAD5B-D9CB-469F-A165-70867728950E}");
    EXPECT_EQ(fake.reads, 1);
    EXPECT_TRUE(fake.writes.empty());
    EXPECT_FALSE(log.Contains("MachineGuid"));
}

TEST(Guid, FallsBackToStoredThenGeneratesAndStores) {
    testing::LogCapture log;
    FakeSources fake;
    fake.stored = std::string("not-a-uuid");
    GuidCache cache;
    auto first = LookUpGuid(fake.Sources(), cache);
    ASSERT_TRUE(first);
    EXPECT_EQ(*first, "00000000-0000-4000-8000-000000000001");
    EXPECT_EQ(fake.writes, std::vector<std::string>{*first});
    EXPECT_TRUE(
        log.Contains("Failed to get MachineGuid: The system cannot find the file specified."));
    EXPECT_TRUE(log.Contains("Tarnholt/osuuid is invalid UUID: not-a-uuid"));

    // Same process: cached, nothing read again.
    int reads_before = fake.reads;
    EXPECT_EQ(*LookUpGuid(fake.Sources(), cache), *first);
    EXPECT_EQ(fake.reads, reads_before);

    // Next start (fresh cache): the stored identifier is returned.
    GuidCache next_start;
    // A bad machine value is passed over, so the lookup reaches the identifier stored above
    // without writing again.
    fake.machine = std::string("bad");
    EXPECT_EQ(*LookUpGuid(fake.Sources(), next_start), *first);
    EXPECT_TRUE(log.Contains("MachineGuid is invalid UUID: bad"));
    EXPECT_EQ(fake.writes.size(), 1u);
}

TEST(Guid, StoreFailureIsReportedAndNothingCached) {
    testing::LogCapture log;
    FakeSources fake;
    fake.store_result = Fail("Access is denied.");
    GuidCache cache;
    auto failed = LookUpGuid(fake.Sources(), cache);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().Message(), "unable to generate and save uuid Access is denied.");
    EXPECT_TRUE(
        log.Contains("Failed to get Tarnholt/osuuid: The system cannot find the file specified."));
    // Not cached: the next call generates again.
    fake.store_result = {};
    // The failed attempt used up number 1, so this one ends in 2.
    EXPECT_EQ(*LookUpGuid(fake.Sources(), cache), "00000000-0000-4000-8000-000000000002");
}

TEST(Guid, AFaultInASourceGivesAnEmptyIdentifierWithoutError) {
    testing::LogCapture log;
    FakeSources fake;
    GuidSources sources = fake.Sources();
    // Reached because both lookups fail by default; the exception does not leave LookUpGuid but
    // ends up in the log.
    sources.new_uuid = []() -> std::string { throw std::runtime_error("random source failed"); };
    GuidCache cache;
    auto got = LookUpGuid(sources, cache);
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, "");
    EXPECT_TRUE(log.Contains("(panic) Failed to get GUID: random source failed"));
    EXPECT_EQ(cache.Get(), "");
}

}  // namespace
}  // namespace tarnholt::app
