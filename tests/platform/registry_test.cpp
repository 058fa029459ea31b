#include "platform/registry.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "support/temp_dir.h"

namespace tarnholt::platform {
namespace {

TEST(Registry, UserValuesPersistPerUserAndMissingOnesReadAsNotFound) {
    testing::TempDir user;
    ::setenv("XDG_CONFIG_HOME", user.str().c_str(), 1);

    auto missing = readRegistryString(Hive::CurrentUser, kTarnholtKey, "osuuid");
    ASSERT_FALSE(missing);
    EXPECT_TRUE(missing.error().Is(ErrorKind::NotFound));

    ASSERT_TRUE(writeRegistryString(Hive::CurrentUser, kTarnholtKey, "osuuid", "first"));
    ASSERT_TRUE(writeRegistryString(Hive::CurrentUser, kTarnholtKey, "osuuid", "second"));
    ASSERT_TRUE(writeRegistryString(Hive::CurrentUser, kTarnholtKey, "other", "kept"));
    EXPECT_EQ(*readRegistryString(Hive::CurrentUser, kTarnholtKey, "osuuid"), "second");
    EXPECT_EQ(*readRegistryString(Hive::CurrentUser, kTarnholtKey, "other"), "kept");

    // A damaged store is treated as empty and rewritten whole.
    testing::WriteFile(user / "tarnholt/registry.json", "{not json");
    EXPECT_FALSE(readRegistryString(Hive::CurrentUser, kTarnholtKey, "osuuid"));
    ASSERT_TRUE(writeRegistryString(Hive::CurrentUser, kTarnholtKey, "osuuid", "third"));
    EXPECT_EQ(*readRegistryString(Hive::CurrentUser, kTarnholtKey, "osuuid"), "third");

    // The machine hive is never written.
    EXPECT_FALSE(writeRegistryString(Hive::LocalMachine, kCryptographyKey, "MachineGuid", "x"));
}

}  // namespace
}  // namespace tarnholt::platform
