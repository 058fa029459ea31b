#include "report/dsn.h"

#include <gtest/gtest.h>

namespace tarnholt::report {
namespace {

TEST(ParseDsn, ValidAddressesGiveTheirParts) {
    struct Case {
        std::string text, scheme, public_key, secret_key, host, path_prefix, project_id,
            envelope_url;
    };
    const Case cases[] = {
        {"https://pub@o1.ingest.example.com/42", "https", "pub", "", "o1.ingest.example.com", "",
         "42", "https://o1.ingest.example.com/api/42/envelope/"},
        {"http://pub:sec@localhost:9000/relay/sentry/7", "http", "pub", "sec", "localhost:9000",
         "/relay/sentry", "7", "http://localhost:9000/relay/sentry/api/7/envelope/"},
        {"HTTPS://pub@[::1]:8443/3?stray=1", "https", "pub", "", "[::1]:8443", "", "3",
         "https://[::1]:8443/api/3/envelope/"},
    };
    for (const auto& c : cases) {
        auto dsn = ParseDsn(c.text);
        ASSERT_TRUE(dsn) << c.text << ": " << dsn.error().Message();
        EXPECT_EQ(dsn->scheme, c.scheme) << c.text;
        EXPECT_EQ(dsn->public_key, c.public_key) << c.text;
        EXPECT_EQ(dsn->secret_key, c.secret_key) << c.text;
        EXPECT_EQ(dsn->host, c.host) << c.text;
        EXPECT_EQ(dsn->path_prefix, c.path_prefix) << c.text;
        EXPECT_EQ(dsn->project_id, c.project_id) << c.text;
        EXPECT_EQ(dsn->EnvelopeUrl(), c.envelope_url) << c.text;
    }
}

TEST(ParseDsn, MalformedAddressesFailWithoutQuotingTheSecret) {
    const char* cases[] = {
        "https://:s3cr3t@example.com/42",           // empty public key
        "https://example.com/42",                   // no key at all
        "https://pub:s3cr3t@example.com",           // no project id
        "https://pub:s3cr3t@example.com/",          // empty project id
        "ftp://pub:s3cr3t@example.com/42",          // scheme
        "pub:s3cr3t@example.com/42",                // no scheme
        "https://pub:s3cr3t@/42",                   // no host
        "https://pub:s3cr3t@example.com:99999/42",  // port out of range
        "https://pub:s3cr3t@example.com:/42",       // empty port
        "",
    };
    for (const char* text : cases) {
        auto dsn = ParseDsn(text);
        ASSERT_FALSE(dsn) << text;
        EXPECT_TRUE(dsn.error().Is(ErrorKind::kInvalid)) << text;
        EXPECT_EQ(dsn.error().Message().find("s3cr3t"), std::string::npos) << dsn.error().Message();
    }
}

TEST(ParseDsn, SecretGoesToTheAuthHeaderOnly) {
    auto with_secret = ParseDsn("https://pub:s3cr3t@example.com/base/42");
    ASSERT_TRUE(with_secret);
    EXPECT_EQ(with_secret->AuthHeader("tarnholt.report/1.0.0"),
              "Sentry sentry_version=7, sentry_client=tarnholt.report/1.0.0, sentry_key=pub, "
              "sentry_secret=s3cr3t");
    EXPECT_EQ(with_secret->PublicText(), "https://pub@example.com/base/42");

    auto public_only = ParseDsn("https://pub@example.com/42");
    ASSERT_TRUE(public_only);
    EXPECT_EQ(public_only->AuthHeader("c/1"),
              "Sentry sentry_version=7, sentry_client=c/1, sentry_key=pub");
}

}  // namespace
}  // namespace tarnholt::report
