#include "report/dsn.h"

#include <gtest/gtest.h>

namespace tarnholt::report {
namespace {

TEST(ParseDsn, ValidAddressesGiveTheirParts) {
    struct Case {
        std::string text, scheme, publicKey, secretKey, host, pathPrefix, projectId, envelopeUrl;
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
        ASSERT_TRUE(dsn) << c.text << ": " << dsn.error().message();
        EXPECT_EQ(dsn->scheme, c.scheme) << c.text;
        EXPECT_EQ(dsn->publicKey, c.publicKey) << c.text;
        EXPECT_EQ(dsn->secretKey, c.secretKey) << c.text;
        EXPECT_EQ(dsn->host, c.host) << c.text;
        EXPECT_EQ(dsn->pathPrefix, c.pathPrefix) << c.text;
        EXPECT_EQ(dsn->projectId, c.projectId) << c.text;
        EXPECT_EQ(dsn->EnvelopeUrl(), c.envelopeUrl) << c.text;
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
        EXPECT_TRUE(dsn.error().Is(ErrorKind::Invalid)) << text;
        EXPECT_EQ(dsn.error().message().find("s3cr3t"), std::string::npos) << dsn.error().message();
    }
}

TEST(ParseDsn, SecretGoesToTheAuthHeaderOnly) {
    auto withSecret = ParseDsn("https://pub:s3cr3t@example.com/base/42");
    ASSERT_TRUE(withSecret);
    EXPECT_EQ(withSecret->AuthHeader("tarnholt.report/1.0.0"),
              "Sentry sentry_version=7, sentry_client=tarnholt.report/1.0.0, sentry_key=pub, "
              "sentry_secret=s3cr3t");
    EXPECT_EQ(withSecret->PublicText(), "https://pub@example.com/base/42");

    auto publicOnly = ParseDsn("https://pub@example.com/42");
    ASSERT_TRUE(publicOnly);
    EXPECT_EQ(publicOnly->AuthHeader("c/1"),
              "Sentry sentry_version=7, sentry_client=c/1, sentry_key=pub");
}

}  // namespace
}  // namespace tarnholt::report
