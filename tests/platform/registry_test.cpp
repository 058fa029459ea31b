#include "platform/registry.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "support/temp_dir.h"

namespace tarnholt::platform {
namespace {

TEST(Registry, UserValuesPersistPerUserAndMissingOnesReadAsNotFound) {
    testing::TempDir user;
    ::setenv("XDG_CONFIG_HOME", user.Str().c_str(), 1);

    auto missing = ReadRegistryString(Hive::kCurrentUser, kTarnholtKey, "osuuid");
    ASSERT_FALSE(missing);
    EXPECT_TRUE(missing.error().Is(ErrorKind::kNotFound));

    ASSERT_TRUE(WriteRegistryString(Hive::kCurrentUser, kTarnholtKey, "osuuid", "first"));
    ASSERT_TRUE(WriteRegistryString(Hive::kCurrentUser, kTarnholtKey, "osuuid", "second"));
    ASSERT_TRUE(WriteRegistryString(Hive::kCurrentUser, kTarnholtKey, "other", "kept"));
    EXPECT_EQ(*ReadRegistryString(Hive::kCurrentUser, kTarnholtKey, "osuuid"), "second");
    EXPECT_EQ(*ReadRegistryString(Hive::kCurrentUser, kTarnholtKey, "other"), "kept");

    // A damaged store is treated as empty and rewritten whole.
    testing::WriteFile(user / "tarnholt/registry.json", "{not json");
    EXPECT_FALSE(ReadRegistryString(Hive::kCurrentUser, kTarnholtKey, "osuuid"));
    ASSERT_TRUE(WriteRegistryString(Hive::kCurrentUser, kTarnholtKey, "osuuid", "third"));
    EXPECT_EQ(*ReadRegistryString(Hive::kCurrentUser, kTarnholtKey, "osuuid"), "third");

    // The machine hive is never written.
    EXPECT_FALSE(WriteRegistryString(Hive::kLocalMachine, kCryptographyKey, "MachineGuid", "x"));
}

}  // namespace
}  // namespace tarnholt::platform
