#include "report/report.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <memory>

#include "base/time.h"
#include "platform/host.h"
#include "report/event.h"
#include "support/report_sink.h"

namespace tarnholt::report {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

bool IsEventId(const std::string& id) {
    return id.size() == 32 && std::all_of(id.begin(), id.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

nlohmann::json EventOf(const testing::ReceivedReport& report) {
    if (report.envelope.items.empty()) return nullptr;
    return nlohmann::json::parse(report.envelope.items[0].payload, nullptr, false);
}

class ReportTest : public ::testing::Test {
protected:
    void TearDown() override { Close(); }

    testing::ReportSink sink_;
};

// The type names the first kind that says what went wrong, however deep, and
// a mark that the fault was worth retrying is not one.
TEST(ExceptionFor, TypeIsTheFirstTellingKindInTheChain) {
    const Error timed_out("context deadline exceeded", ErrorKind::kDeadlineExceeded);
    struct Case {
        Error error;
        const char* type;
    } cases[] = {
        {Error("plain"), "Error"},
        {Wrapf(timed_out, "download a.jar error: {}"), "DeadlineExceededError"},
        {Transient(Wrapf(timed_out, "download a.jar error: {}")), "DeadlineExceededError"},
        {Transient(Error("invalid status code: 404")), "Error"},
        {Wrapf(Error("gone", ErrorKind::kNotFound), "open: {}"), "NotFoundError"},
    };
    for (const Case& c : cases) {
        const ExceptionValue value = ExceptionFor(c.error);
        EXPECT_EQ(value.type, c.type) << c.error.Message();
        EXPECT_EQ(value.value, c.error.Message());
    }
}

TEST_F(ReportTest, CapturedErrorArrivesAsOneWellFormedEnvelope) {
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(Init({.dsn = sink_.Dsn("pubkey", "42", "s3cr3t", "/relay"),
                      .debug = true,
                      .server_name = "host-1",
                      .release = "tarnholt@abc1234",
                      .environment = "staging",
                      .integrations = LauncherIntegrationFilter}));
    ConfigureScope([](Scope& scope) { scope.SetTag("channel", "stable"); });
    Scope scope = CurrentScope();
    scope.SetTag("game", "tarnholt");
    scope.SetExtra("note", "plain text");
    scope.SetExtra("counts", json::Raw(R"({"a":[1,2]})"));
    const std::string log = "first line\nzweite Zeile: grüße ✓ \xE2\x80\xA8 <tag>\n";
    scope.AddAttachment("client.log", log, "text/plain");

    Error err = Wrapf(Error("file gone", ErrorKind::kNotFound), "load client files from cdn: {}");
    std::string id = CaptureException(err, scope);
    EXPECT_TRUE(IsEventId(id)) << id;
    ASSERT_TRUE(Flush(10s));
    Close();
    std::string diagnostics = ::testing::internal::GetCapturedStderr();

    auto requests = sink_.Requests();
    ASSERT_EQ(requests.size(), 1u);
    const auto& got = requests[0];
    EXPECT_EQ(got.path, "/relay/api/42/envelope/");
    EXPECT_EQ(got.Header("Content-Type"), "application/x-sentry-envelope");
    EXPECT_EQ(got.Header("X-Sentry-Auth"),
              "Sentry sentry_version=7, sentry_client=tarnholt.report/1.0.0, sentry_key=pubkey, "
              "sentry_secret=s3cr3t");
    EXPECT_EQ(got.Header("User-Agent"), "tarnholt.report/1.0.0");

    ASSERT_EQ(got.envelope.error, "") << got.body;
    const auto& header = got.envelope.header;
    EXPECT_EQ(header.value("event_id", ""), id);
    EXPECT_EQ(header.value("dsn", ""),
              sink_.Dsn("pubkey", "42", "", "/relay"));  // the secret stays out
    EXPECT_TRUE(ParseRfc3339(header.value("sent_at", ""))) << header.dump();
    ASSERT_EQ(got.envelope.items.size(), 2u) << got.body;

    const auto& event_item = got.envelope.items[0];
    EXPECT_EQ(event_item.header.value("type", ""), "event");
    auto event = nlohmann::json::parse(event_item.payload, nullptr, false);
    ASSERT_TRUE(event.is_object()) << event_item.payload;
    EXPECT_EQ(event["event_id"], id);
    EXPECT_TRUE(ParseRfc3339(event.value("timestamp", ""))) << event.dump();
    EXPECT_EQ(event["level"], "error");
    EXPECT_EQ(event["server_name"], "host-1");
    EXPECT_EQ(event["release"], "tarnholt@abc1234");
    EXPECT_EQ(event["environment"], "staging");
    EXPECT_EQ(event["exception"]["values"],
              nlohmann::json::parse(
                  R"([{"type":"NotFoundError","value":"load client files from cdn: file gone"}])"));
    EXPECT_EQ(event["tags"], nlohmann::json::parse(R"({"channel":"stable","game":"tarnholt"})"));
    EXPECT_EQ(event["extra"],
              nlohmann::json::parse(R"({"counts":{"a":[1,2]},"note":"plain text"})"));
    EXPECT_EQ(event["contexts"]["os"]["name"], platform::OsNameVersion().first);
    EXPECT_EQ(event["contexts"]["runtime"]["name"], "C++");
    EXPECT_EQ(event["sdk"]["name"], "tarnholt.report");
    EXPECT_EQ(event["sdk"]["integrations"],
              nlohmann::json::parse(
                  R"(["ContextifyFrames","Environment","IgnoreErrors","IgnoreTransactions"])"));
    EXPECT_FALSE(event.contains("modules"));

    const auto& attachment = got.envelope.items[1];
    EXPECT_EQ(attachment.header.value("type", ""), "attachment");
    EXPECT_EQ(attachment.header.value("filename", ""), "client.log");
    EXPECT_EQ(attachment.header.value("content_type", ""), "text/plain");
    EXPECT_EQ(attachment.header.value("attachment_type", ""), "event.attachment");
    EXPECT_EQ(attachment.header.value("length", 0u), log.size());
    EXPECT_EQ(attachment.payload, log);

    EXPECT_NE(diagnostics.find("[Sentry] "), std::string::npos) << diagnostics;
    EXPECT_NE(diagnostics.find("Event sent: " + id), std::string::npos) << diagnostics;
    EXPECT_EQ(diagnostics.find("s3cr3t"), std::string::npos) << diagnostics;

    // The capture worked on a copy: the process-wide scope has only its own tag.
    EXPECT_EQ(CurrentScope().Tags(), (std::map<std::string, std::string>{{"channel", "stable"}}));
    ConfigureScope([](Scope& s) { s = Scope(); });
}

TEST_F(ReportTest, DefaultIntegrationsAddModulesAndEnvironmentTagsAndApplyIgnorePatterns) {
    ASSERT_EQ(::setenv("SENTRY_TAGS_region", "eu-west", 1), 0);
    ASSERT_EQ(::setenv("SENTRY_TAGS_game", "from-env", 1), 0);
    ASSERT_TRUE(Init({.dsn = sink_.Dsn("k", "1"), .ignore_errors = {"^ignored: "}}));

    EXPECT_EQ(CaptureException(Error("ignored: user closed the window"), CurrentScope()), "");
    Scope scope = CurrentScope();
    scope.SetTag("game", "from-scope");
    EXPECT_TRUE(IsEventId(CaptureException(Error("kept"), scope)));
    ASSERT_TRUE(Flush(10s));
    ::unsetenv("SENTRY_TAGS_region");
    ::unsetenv("SENTRY_TAGS_game");

    auto requests = sink_.Requests();
    ASSERT_EQ(requests.size(), 1u);
    auto event = EventOf(requests[0]);
    ASSERT_TRUE(event.is_object());
    EXPECT_EQ(event["exception"]["values"][0]["value"], "kept");
    EXPECT_EQ(event["environment"], "production");
    EXPECT_EQ(event["tags"], nlohmann::json::parse(R"({"game":"from-scope","region":"eu-west"})"));
    EXPECT_TRUE(event["modules"].is_object());
    EXPECT_EQ(event["sdk"]["integrations"],
              nlohmann::json::parse(R"(["ContextifyFrames","Environment","Modules","IgnoreErrors",
                                        "IgnoreTransactions","GlobalTags"])"));
}

TEST_F(ReportTest, FlushGivesUpAtItsTimeoutWhileTheServerNeverAnswers) {
    sink_.Hold();
    ASSERT_TRUE(Init({.dsn = sink_.Dsn("k", "1")}));
    EXPECT_TRUE(IsEventId(CaptureException(Error("stuck"), CurrentScope())));
    ASSERT_TRUE(sink_.WaitForRequests(1, 10s));

    auto start = Clock::now();
    EXPECT_FALSE(Flush(2s));
    EXPECT_LT(Clock::now() - start, 6s);  // at most its timeout, not the send's 30 s

    sink_.Release();
    EXPECT_TRUE(Flush(10s));
}

TEST_F(ReportTest, CloseCancelsASendThatHangs) {
    sink_.Hold();
    ASSERT_TRUE(Init({.dsn = sink_.Dsn("k", "1")}));
    EXPECT_TRUE(IsEventId(CaptureException(Error("stuck"), CurrentScope())));
    ASSERT_TRUE(sink_.WaitForRequests(1, 10s));

    auto start = Clock::now();
    Close();
    EXPECT_LT(Clock::now() - start, 10s);
    EXPECT_EQ(CaptureException(Error("after close"), CurrentScope()), "");
}

TEST_F(ReportTest, UnreachableServerCostsTheEventButNotTheFlush) {
    std::string dsn;
    {
        testing::ReportSink gone;  // its port is closed again at once
        dsn = gone.Dsn("k", "1");
    }
    ASSERT_TRUE(Init({.dsn = dsn}));
    EXPECT_TRUE(IsEventId(CaptureException(Error("offline"), CurrentScope())));
    auto start = Clock::now();
    // The refused send is over, so nothing is left to wait for.
    EXPECT_TRUE(Flush(2s));
    EXPECT_LT(Clock::now() - start, 6s);
}

TEST_F(ReportTest, FullQueueDropsNewEvents) {
    sink_.Hold();
    ASSERT_TRUE(Init({.dsn = sink_.Dsn("k", "1"), .queue_size = 1}));
    std::string first = CaptureException(Error("first"), CurrentScope());
    ASSERT_TRUE(sink_.WaitForRequests(1, 10s));  // being sent: the queue is empty again
    std::string second = CaptureException(Error("second"), CurrentScope());
    EXPECT_TRUE(IsEventId(second));
    EXPECT_EQ(CaptureException(Error("third"), CurrentScope()), "");

    sink_.Release();
    ASSERT_TRUE(Flush(10s));
    auto requests = sink_.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].envelope.header.value("event_id", ""), first);
    EXPECT_EQ(requests[1].envelope.header.value("event_id", ""), second);
}

TEST_F(ReportTest, WithoutAUsableDsnNothingIsSent) {
    ASSERT_TRUE(Init({.dsn = ""}));
    EXPECT_EQ(CaptureException(Error("nowhere"), CurrentScope()), "");
    EXPECT_TRUE(Flush(1s));

    auto bad = Init({.dsn = "ftp://k:s3cr3t@127.0.0.1/1"});
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().Message().find("s3cr3t"), std::string::npos) << bad.error().Message();
    EXPECT_EQ(CaptureException(Error("nowhere"), CurrentScope()), "");

    // A working client is replaced, not kept, by a bad DSN.
    ASSERT_TRUE(Init({.dsn = sink_.Dsn("k", "1")}));
    ASSERT_FALSE(Init({.dsn = "https://no-key.example/1"}));
    EXPECT_EQ(CaptureException(Error("nowhere"), CurrentScope()), "");
    EXPECT_TRUE(sink_.Requests().empty());
}

}  // namespace
}  // namespace tarnholt::report
