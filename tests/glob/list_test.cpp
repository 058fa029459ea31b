// Expectations follow doublestar v4's Glob with the files-only option.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "base/path.h"
#include "glob/glob.h"
#include "support/temp_dir.h"

namespace tarnholt::glob {
namespace {

using Files = std::vector<std::string>;

// A failed listing is reported with its pattern and then read as an empty list, so a test that
// expects no files still fails if ListFiles returned an error. Callers compare whole vectors,
// which pins the order of the paths as well as the set.
Files List(const std::string& base, std::string_view pattern) {
    auto files = ListFiles(base, pattern);
    EXPECT_TRUE(files) << pattern << ": " << files.error().Message();
    return files ? *files : Files{};
}

TEST(ListFiles, ListsMatchingRegularFilesOnly) {
    testing::TempDir dir;
    for (const char* f : {"a.jar", "b.txt", "mods/x.jar", "mods/deep/y.jar", "mods/deep/z.txt"})
        testing::WriteFile(dir / f, "x");
    // Both directories have names that "*.jar" matches, so they would turn up in the lists below
    // if directories were not left out.
    std::filesystem::create_directories(dir / "dir.jar");
    std::filesystem::create_directories(dir / "mods" / "empty.jar");
    const std::string base = PathToUtf8(dir.Path());

    EXPECT_EQ(List(base, "**/*.jar"), (Files{"a.jar", "mods/deep/y.jar", "mods/x.jar"}));
    EXPECT_EQ(List(base, "*.jar"), (Files{"a.jar"}));
    EXPECT_EQ(List(base, "mods/*.jar"), (Files{"mods/x.jar"}));
    // The paths are relative to base and sorted as text: "mods/deep/..." comes before "mods/x.jar"
    // because "d" sorts before "x".
    EXPECT_EQ(List(base, "mods/**"), (Files{"mods/deep/y.jar", "mods/deep/z.txt", "mods/x.jar"}));
    EXPECT_EQ(List(base, "{b.txt,mods/*/z.txt}"), (Files{"b.txt", "mods/deep/z.txt"}));
    EXPECT_EQ(List(base, "b.txt"), (Files{"b.txt"}));
}

// Glob matches names, so a file never matches as a directory would, and
// every group is expanded before matching.
TEST(ListFiles, FilesDifferFromDirectoryNamesWhereMatchDoes) {
    testing::TempDir dir;
    for (const char* f : {"cfg", "a", "ab", "ac", "mods/x.jar"}) testing::WriteFile(dir / f, "x");
    const std::string base = PathToUtf8(dir.Path());

    ASSERT_TRUE(Match("cfg/**", "cfg"));
    EXPECT_EQ(List(base, "cfg/**"), Files{});
    EXPECT_EQ(List(base, "cfg{,/**}"), (Files{"cfg"}));
    EXPECT_EQ(List(base, "mods/**"), (Files{"mods/x.jar"}));

    ASSERT_FALSE(Match("a*{b,}", "a"));
    // Expanding first gives "a*b" and "a*", and the second takes "a", which Match refuses for the
    // unexpanded pattern. "ab" fits both but is listed once.
    EXPECT_EQ(List(base, "a*{b,}"), (Files{"a", "ab", "ac"}));
    EXPECT_EQ(List(base, "a*{*,}"), (Files{"a", "ab", "ac"}));
    // "***" must take at least one character here, so "a" itself drops out.
    EXPECT_EQ(List(base, "a***"), (Files{"ab", "ac"}));
}

TEST(ListFiles, LiteralDirectoriesAreTakenAsWritten) {
    testing::TempDir dir;
    for (const char* f : {"we[ird/f", "a", "sub/a.txt", "sub/deep/b.txt"})
        testing::WriteFile(dir / f, "x");
    const std::string base = PathToUtf8(dir.Path());

    // The escaped "[" is part of a plain directory name, and the path comes back without the
    // backslash.
    EXPECT_EQ(List(base, "we\\[ird/*"), (Files{"we[ird/f"}));
    EXPECT_EQ(List(base, "sub/*.txt"), (Files{"sub/a.txt"}));
    EXPECT_EQ(List(base, "sub/**/*.txt"), (Files{"sub/a.txt", "sub/deep/b.txt"}));
    EXPECT_EQ(List(base, "sub/a.txt"), (Files{"sub/a.txt"}));
    // relative paths never hold these, as with Glob
    EXPECT_EQ(List(base, "./a"), Files{});
    EXPECT_EQ(List(base, "/a*"), Files{});
    EXPECT_EQ(List(base, "sub//a*"), Files{});
    // A literal directory that does not exist gives an empty list, not an error.
    EXPECT_EQ(List(base, "nope/*"), Files{});
}

TEST(ListFiles, FollowsDirectoryLinksButNotInCircles) {
    testing::TempDir dir;
    testing::WriteFile(dir / "real" / "x.jar", "x");
    std::error_code ec;
    std::filesystem::create_directory_symlink(dir / "real", dir / "link", ec);
    // This link leads from "real" back to the top, so a walk that followed it blindly would go
    // real/up/real/up without end.
    if (!ec) std::filesystem::create_directory_symlink(dir.Path(), dir / "real" / "up", ec);
    // The name matches "*.jar" but the target does not exist, so this must not be listed as a
    // regular file.
    if (!ec) std::filesystem::create_symlink(dir / "nowhere", dir / "broken.jar", ec);
    if (ec) GTEST_SKIP() << "no symlinks here: " << ec.message();

    // The same file is listed once through each directory name, and nothing is listed through
    // "real/up".
    EXPECT_EQ(List(PathToUtf8(dir.Path()), "**/*.jar"), (Files{"link/x.jar", "real/x.jar"}));
}

TEST(ListFiles, MissingBaseIsEmptyAndBadPatternFails) {
    testing::TempDir dir;
    EXPECT_EQ(List(PathToUtf8(dir / "nope"), "**"), Files{});

    // In order: a class left open, a "}" with no group, and an empty class.
    for (const char* bad : {"[a", "a}", "[]"}) {
        auto files = ListFiles(PathToUtf8(dir.Path()), bad);
        ASSERT_FALSE(files) << bad;
        EXPECT_TRUE(files.error().Is(ErrorKind::kInvalid)) << bad;
    }
}

TEST(ListFiles, SplitThenListFindsFilesUnderBase) {
    testing::TempDir dir;
    testing::WriteFile(dir / "client" / "mods" / "a.jar", "x");
    testing::WriteFile(dir / "client" / "b.jar", "x");
    // This yields base "client/mods" and rest "*.jar". The result is then relative to the longer
    // base, and "client/b.jar" lies outside it.
    auto [base, rest] = SplitPattern("client/mods/*.jar");
    EXPECT_EQ(List(PathToUtf8(dir.Path()) + "/" + base, rest), (Files{"a.jar"}));
}

}  // namespace
}  // namespace tarnholt::glob
