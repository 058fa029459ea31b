#include "platform/protect.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>

#include "support/temp_dir.h"

namespace tarnholt::platform {
namespace {

class ProtectTest : public ::testing::Test {
protected:
    void SetUp() override { useUser(userA_); }
    void useUser(const testing::TempDir& dir) { ::setenv("XDG_CONFIG_HOME", dir.str().c_str(), 1); }

    testing::TempDir userA_, userB_;
};

TEST_F(ProtectTest, RoundTripGivesAFreshBlobEachTimeAndAPrivateKey) {
    auto first = ProtectString("token-\xd0\xaf-123");
    auto second = ProtectString("token-\xd0\xaf-123");
    ASSERT_TRUE(first) << first.error().message();
    ASSERT_TRUE(second);
    EXPECT_NE(*first, *second);
    EXPECT_EQ(first->find("token"), std::string::npos);
    EXPECT_EQ(*UnprotectString(*first), "token-\xd0\xaf-123");
    EXPECT_EQ(*UnprotectString(*second), "token-\xd0\xaf-123");

    struct stat st {};
    ASSERT_EQ(::stat((userA_ / "tarnholt/protect.key").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(ProtectTest, EmptyTextIsItsOwnFormAndNeedsNoKey) {
    EXPECT_EQ(*ProtectString(""), "");
    EXPECT_EQ(*UnprotectString(""), "");
    EXPECT_FALSE(std::filesystem::exists(userA_ / "tarnholt/protect.key"));
}

TEST_F(ProtectTest, AnotherUsersBlobOrDamagedTextFailsWithItsPrefix) {
    auto blob = ProtectString("secret");
    ASSERT_TRUE(blob);

    useUser(userB_);  // no key yet for this user
    auto noKey = UnprotectString(*blob);
    ASSERT_FALSE(noKey);
    EXPECT_TRUE(noKey.error().message().starts_with("decryptbytes: procdecryptdata: "));

    ASSERT_TRUE(ProtectString("own secret"));  // this user now has a key of their own
    auto otherKey = UnprotectString(*blob);
    ASSERT_FALSE(otherKey);
    EXPECT_TRUE(otherKey.error().message().starts_with("decryptbytes: procdecryptdata: "));
    EXPECT_EQ(otherKey.error().message().find("secret"), std::string::npos);

    auto notBase64 = UnprotectString("not base64!");
    ASSERT_FALSE(notBase64);
    EXPECT_EQ(notBase64.error().message(), "decodestring: illegal base64 data at input byte 3");

    useUser(userA_);
    std::string tampered = *blob;
    tampered[tampered.size() / 2] = tampered[tampered.size() / 2] == 'A' ? 'B' : 'A';
    EXPECT_FALSE(UnprotectString(tampered));
    EXPECT_EQ(*UnprotectString(*blob), "secret");
}

}  // namespace
}  // namespace tarnholt::platform
