// The check runs against a real loopback delivery service and hashes this
// test program as "the running executable".
#include "app/updater/updater.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/md5.h"
#include "platform/self_process.h"
#include "support/fake_network.h"
#include "support/log_capture.h"

namespace tarnholt::updater {
namespace {

using testing::FakeNetwork;

// Reads the running program in binary mode, so the sum covers its bytes exactly as they are
// stored.
std::string OwnMd5() {
    std::ifstream in(*platform::ExecutablePath(), std::ios::binary);
    std::stringstream data;
    data << in.rdbuf();
    return platform::Md5Hex(data.str());
}

// The first entry has a foreign path and a sum that cannot match, so a check that took the first
// entry instead of searching by path would go wrong. The address is never fetched from, because
// these tests only check.
std::string Document(const std::string& path, const std::string& md5) {
    return R"([{"path":"launcher/other/launcher","md5":"x"},{"path":")" + path + R"(","md5":")" +
           md5 + R"(","url":"http://127.0.0.1:1/launcher"}])";
}

std::string Upper(std::string text) {
    // toupper is undefined for negative values other than EOF, hence the cast through unsigned
    // char.
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// `available` is compared only when `error` is empty; in a failing case it has no effect.
struct CheckCase {
    std::string name;
    int status;
    std::string body;
    bool available;
    std::string error;  // the start of the failure's text; empty: none
};

TEST(UpdaterCheck, ComparesTheRunningExecutableWithTheDocument) {
    // The table below relies on this platform: "no entry" lists only a Windows path and expects
    // linux-amd64 in the message.
    ASSERT_EQ(LauncherEntryPath(), "launcher/linux-amd64/launcher");
    const std::string md5 = OwnMd5();
    const CheckCase cases[] = {
        {"same build", 200, Document(LauncherEntryPath(), md5), false, ""},
        {"other build", 200, Document(LauncherEntryPath(), platform::Md5Hex("other")), true, ""},
        // Compared as text: an upper-case sum always reads as an update.
        {"upper-case sum", 200, Document(LauncherEntryPath(), Upper(md5)), true, ""},
        {"no entry", 200, Document("launcher/windows-amd64/launcher.exe", md5), false,
         "launcher file not found for linux-amd64"},
        {"refused", 503, "[]", false, "invalid cdn response []"},
        {"not json", 200, "<html>", false, "cdn get launcher file invalid json from GET "},
    };
    for (const CheckCase& c : cases) {
        SCOPED_TRACE(c.name);
        FakeNetwork cdn;
        cdn.SetDocument("/3/launcher", c.status, c.body);
        // Set up before the check is scheduled, so no line it logs is missed.
        testing::LogCapture log;
        Updater updater({.cdn_base = cdn.Base()});
        updater.ScheduleCheck();
        // Called right after scheduling, this has to deliver the outcome of the check, not a state
        // from before it finished.
        auto available = updater.GetCachedResult();
        if (c.error.empty()) {
            ASSERT_TRUE(available) << available.error().Message();
            EXPECT_EQ(*available, c.available);
            EXPECT_EQ(log.Contains("Found an update for launcher"), c.available);
        } else {
            ASSERT_FALSE(available);
            const std::string& err = available.error().Message();
            // rfind from position 0 can match only at the very start, so this is a prefix test.
            // The "invalid json" message goes on with the address, which changes with each
            // FakeNetwork.
            EXPECT_EQ(err.rfind(c.error, 0), 0u) << err;
            EXPECT_TRUE(log.Contains("Update verifier error: " + err));
        }
    }
}

TEST(UpdaterCheck, AnUnreachableServiceIsACheckFailure) {
    Updater updater({.cdn_base = "http://127.0.0.1:1"});
    updater.ScheduleCheck();
    auto available = updater.GetCachedResult();
    ASSERT_FALSE(available);
    const std::string& err = available.error().Message();
    // Only the start is compared, since the reason after the colon comes from the system.
    EXPECT_EQ(err.rfind("cdn get launcher file Get \"http://127.0.0.1:1/3/launcher\":", 0), 0u)
        << err;
}

// The document is valid but has no entries, so the check fails. The first GetCachedResult takes
// that error away with it, and the next one reads true. UpdateAndRestart then has no entry to work
// from and must return an error instead of restarting.
TEST(UpdaterCachedResult, AFailureIsHandedOutOnceThenReadsAsAnUpdateThatCannotRun) {
    FakeNetwork cdn;
    cdn.SetDocument("/3/launcher", 200, "[]");
    Updater updater({.cdn_base = cdn.Base()});
    updater.ScheduleCheck();

    EXPECT_FALSE(updater.GetCachedResult());
    auto second = updater.GetCachedResult();
    ASSERT_TRUE(second);
    EXPECT_TRUE(*second);

    auto updated = updater.UpdateAndRestart();
    ASSERT_FALSE(updated);
    EXPECT_EQ(updated.error().Message(), "no file to update");
}

// ScheduleCheck is never called, so the answer is a plain "no update". The unreachable address
// would turn an accidental check into a failure.
TEST(UpdaterCachedResult, WithoutACheckThereIsNothingToWaitFor) {
    Updater updater({.cdn_base = "http://127.0.0.1:1"});
    auto available = updater.GetCachedResult();
    ASSERT_TRUE(available);
    EXPECT_FALSE(*available);
}

}  // namespace
}  // namespace tarnholt::updater
