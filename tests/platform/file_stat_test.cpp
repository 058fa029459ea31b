#include "platform/file_stat.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "support/temp_dir.h"

namespace tarnholt::platform {
namespace {

namespace fs = std::filesystem;

TEST(FileStat, SizeAndTimeOfWhatIsThereNothingForWhatIsNot) {
    testing::TempDir dir;
    testing::WriteFile(dir / "a.bin", std::string(1234, 'x'));
    fs::create_directory(dir / "folder");
    const auto written = fs::file_time_type::clock::now() - std::chrono::hours(50) +
                         std::chrono::nanoseconds(123456789);
    fs::last_write_time(dir / "a.bin", written);

    auto file = StatFile((dir / "a.bin").string());
    ASSERT_TRUE(file && *file);
    EXPECT_TRUE((*file)->regular);
    EXPECT_EQ((*file)->size, 1234);
    const auto expected = std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::file_clock::to_sys(fs::last_write_time(dir / "a.bin")).time_since_epoch());
    EXPECT_EQ((*file)->modified_unix_nanos, expected.count());

    auto folder = StatFile((dir / "folder").string());
    ASSERT_TRUE(folder && *folder);
    EXPECT_FALSE((*folder)->regular);
    EXPECT_EQ((*folder)->size, 0);

    for (const char* missing : {"none.bin", "a.bin/below"}) {
        auto gone = StatFile((dir / missing).string());
        ASSERT_TRUE(gone) << missing;
        EXPECT_FALSE(*gone) << missing;
    }
}

}  // namespace
}  // namespace tarnholt::platform
