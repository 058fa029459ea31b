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
    void SetUp() override { UseUser(user_a_); }
    void UseUser(const testing::TempDir& dir) { ::setenv("XDG_CONFIG_HOME", dir.Str().c_str(), 1); }

    testing::TempDir user_a_, user_b_;
};

TEST_F(ProtectTest, RoundTripGivesAFreshBlobEachTimeAndAPrivateKey) {
    auto first = ProtectString("token-\xd0\xaf-123");
    auto second = ProtectString("token-\xd0\xaf-123");
    ASSERT_TRUE(first) << first.error().Message();
    ASSERT_TRUE(second);
    EXPECT_NE(*first, *second);
    EXPECT_EQ(first->find("token"), std::string::npos);
    EXPECT_EQ(*UnprotectString(*first), "token-\xd0\xaf-123");
    EXPECT_EQ(*UnprotectString(*second), "token-\xd0\xaf-123");

    struct stat st {};
    ASSERT_EQ(::stat((user_a_ / "tarnholt/protect.key").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(ProtectTest, EmptyTextIsItsOwnFormAndNeedsNoKey) {
    EXPECT_EQ(*ProtectString(""), "");
    EXPECT_EQ(*UnprotectString(""), "");
    EXPECT_FALSE(std::filesystem::exists(user_a_ / "tarnholt/protect.key"));
}

TEST_F(ProtectTest, AnotherUsersBlobOrDamagedTextFailsWithItsPrefix) {
    auto blob = ProtectString("secret");
    ASSERT_TRUE(blob);

    UseUser(user_b_);  // no key yet for this user
    auto no_key = UnprotectString(*blob);
    ASSERT_FALSE(no_key);
    EXPECT_TRUE(no_key.error().Message().starts_with("decryptbytes: procdecryptdata: "));

    ASSERT_TRUE(ProtectString("own secret"));  // this user now has a key of their own
    auto other_key = UnprotectString(*blob);
    ASSERT_FALSE(other_key);
    EXPECT_TRUE(other_key.error().Message().starts_with("decryptbytes: procdecryptdata: "));
    EXPECT_EQ(other_key.error().Message().find("secret"), std::string::npos);

    auto not_base64 = UnprotectString("not base64!");
    ASSERT_FALSE(not_base64);
    EXPECT_EQ(not_base64.error().Message(), "decodestring: illegal base64 data at input byte 3");

    UseUser(user_a_);
    std::string tampered = *blob;
    tampered[tampered.size() / 2] = tampered[tampered.size() / 2] == 'A' ? 'B' : 'A';
    EXPECT_FALSE(UnprotectString(tampered));
    EXPECT_EQ(*UnprotectString(*blob), "secret");
}

}  // namespace
}  // namespace tarnholt::platform
