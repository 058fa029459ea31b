/*
 * Exercises the process-wide logger from the TLOG macro through to its outputs, a rotating file
 * and a copy on standard error. Before set-up, lines go to standard error alone; afterwards each
 * one is formatted once and handed to both outputs, and trouble with the file must not cost the
 * other copy. The tests share the logger's global state, so the fixture resets it after each one.
 * The last test logs from several threads while the file rotates.
 */
#include "logger/logger.h"

#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/path.h"
#include "fakes.h"
#include "logger/rotating_file.h"
#include "quiet_regex.h"
#include "support/temp_dir.h"

namespace tarnholt::logger {
namespace {

namespace fs = std::filesystem;
using tarnholt::testing::ReadFile;
using tarnholt::testing::TempDir;
using tarnholt::testing::WriteFile;

// Regex source for the date and time in front of a line, including the space that follows. Only
// the shape is checked, as these lines carry the real time.
const std::string kStamp = R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} )";

// Splits at line breaks and drops them; a break at the very end does not add an empty last line.
std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

class LoggerTest : public ::testing::Test {
protected:
    // The logger outlives a single test, so without this reset the next test would start with
    // outputs that belong to this one.
    void TearDown() override { ResetForTest(); }

    fs::path LogPath() const { return dir_.Path() / "launcher.log"; }

    TempDir dir_;
    // Shared with the logger, so the test can still read what was written through it.
    std::shared_ptr<testing::MemoryWriter> stderr_copy_ = std::make_shared<testing::MemoryWriter>();
};

TEST_F(LoggerTest, LineCarriesLocalTimeSourceFileAndLine) {
    Init(PathToUtf8(LogPath()));
    // Must stay directly above the TLOG call, or the expected number is off.
    const int line = __LINE__ + 1;
    TLOG("Home dir: {}", "/home/ann");

    std::smatch match;
    std::string text = ReadFile(LogPath());
    ASSERT_TRUE(std::regex_match(
        text, match, std::regex(kStamp + R"(logger_test\.cpp:(\d+): Home dir: /home/ann\n)")))
        << text;
    EXPECT_EQ(std::stoi(match[1]), line);
}

// The second message already ends in a break and must not gain another. The full match also proves
// that no file name slips in before set-up.
TEST_F(LoggerTest, BeforeInitLinesGoToStderrWithoutLocation) {
    ResetForTest(stderr_copy_);
    TLOG("starting {}", 1);
    Print(std::source_location::current(), "ends with break\n");
    EXPECT_TRUE(std::regex_match(
        stderr_copy_->Text(), std::regex(kStamp + "starting 1\n" + kStamp + "ends with break\n")))
        << stderr_copy_->Text();
}

TEST_F(LoggerTest, EachLineReachesFileAndStderrInOneWrite) {
    InitWithOutputs(std::make_shared<RotatingFile>(LogPath()), stderr_copy_);
    TLOG("one");
    TLOG("two");
    // Two lines make exactly two writes, so a prefix and its message are never sent separately.
    EXPECT_EQ(stderr_copy_->Writes(), 2);
    EXPECT_EQ(stderr_copy_->Text(), ReadFile(LogPath()));
    EXPECT_TRUE(std::regex_match(stderr_copy_->Text(),
                                 std::regex(kStamp + R"(logger_test\.cpp:\d+: one\n)" + kStamp +
                                            R"(logger_test\.cpp:\d+: two\n)")));
}

TEST_F(LoggerTest, OverLimitLineReachesStderrButNotTheFile) {
    InitWithOutputs(std::make_shared<RotatingFile>(LogPath()), stderr_copy_);
    TLOG("before");
    // The text alone just fits the limit of an empty file, so it is the time and location that
    // make the line too long.
    std::string huge(RotatingFile::kMaxSize, 'x');
    TLOG("{}", huge);  // the prefix takes it past the limit
    // A refused line must not block the ones after it.
    TLOG("after");

    std::string file = ReadFile(LogPath());
    EXPECT_EQ(file.find(huge), std::string::npos);
    EXPECT_NE(file.find("before\n"), std::string::npos);
    EXPECT_NE(file.find("after\n"), std::string::npos);
    std::string err = stderr_copy_->Text();
    EXPECT_NE(err.find(huge + "\n"), std::string::npos);
    EXPECT_NE(err.find("after\n"), std::string::npos);
}

TEST_F(LoggerTest, UnwritableLogFolderStillLogsToStderrAndRetriesTheFile) {
    // A plain file in the folder's place makes creating the log's folder fail.
    fs::path blocker = dir_.Path() / "blocker";
    WriteFile(blocker, "a file where the folder should be");
    fs::path path = blocker / "launcher.log";
    InitWithOutputs(std::make_shared<RotatingFile>(path), stderr_copy_);

    TLOG("lost from the file");
    EXPECT_NE(stderr_copy_->Text().find("lost from the file\n"), std::string::npos);

    // With the blocker gone, the same logger must create the folder and open the file on its next
    // line, without a new set-up. The lost line is not written later.
    fs::remove(blocker);
    TLOG("back in the file");
    std::string file = ReadFile(path);
    EXPECT_NE(file.find("back in the file\n"), std::string::npos);
    EXPECT_EQ(file.find("lost from the file"), std::string::npos);
    EXPECT_NE(stderr_copy_->Text().find("back in the file\n"), std::string::npos);
}

TEST_F(LoggerTest, CloseThenLogOpensTheFileAgain) {
    Init(PathToUtf8(LogPath()));
    TLOG("first");
    ASSERT_NE(ReadFile(LogPath()).find("first\n"), std::string::npos);

    Close();
    // Were the file still open, the next line would go to the removed one.
    fs::remove(LogPath());
    TLOG("second");
    std::string text = ReadFile(LogPath());
    EXPECT_NE(text.find("second\n"), std::string::npos);
    EXPECT_EQ(text.find("first"), std::string::npos);
}

// The non-ASCII folder name also checks that the path survives the trip through UTF-8.
TEST_F(LoggerTest, MissingFoldersAreMadeByTheFirstLineNotByInit) {
    fs::path top = dir_.Path() / PathFromUtf8("J\u00f6rg");
    fs::path path = top / "logs" / "launcher.log";
    Init(PathToUtf8(path));
    // Setting up alone must leave the disk untouched.
    EXPECT_FALSE(fs::exists(top));
    TLOG("hello");
    EXPECT_NE(ReadFile(path).find("hello\n"), std::string::npos);
}

// The 1200 lines take more than 100 bytes each, over 120,000 in all. That exceeds the roughly
// 20,000 bytes left, so a rotation is certain, yet it is far too little to fill the fresh file and
// cause a second one.
TEST_F(LoggerTest, ConcurrentLinesNeverInterleaveAcrossARotation) {
    // Nearly full, so that the lines below force a rotation while threads log.
    WriteFile(LogPath(), std::string(RotatingFile::kMaxSize - 20000, 'o') + "\n");
    // The fixed clock makes the name of the rotated copy predictable.
    auto file = std::make_shared<RotatingFile>(LogPath(), [] { return testing::FixedTime(); });
    InitWithOutputs(file, stderr_copy_);

    constexpr int kThreads = 8, kLines = 150;
    const std::string padding(60, 'p');
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t, &padding] {
            for (int i = 0; i < kLines; ++i) TLOG("thread {} line {} {}", t, i, padding);
        });
    for (auto& thread : threads) thread.join();
    // Lets the background cleanup finish before the folder is inspected.
    file->WaitForCleanupForTest();

    fs::path backup = dir_.Path() / "launcher-2024-03-05T06-07-08.009.log";
    ASSERT_TRUE(fs::exists(backup));
    // The copy holds the earlier lines, so it is read first and the current log appended; the
    // order then matches standard error.
    std::vector<std::string> file_lines = SplitLines(ReadFile(backup));
    ASSERT_FALSE(file_lines.empty());
    file_lines.erase(file_lines.begin());  // the filler
    for (auto& line : SplitLines(ReadFile(LogPath()))) file_lines.push_back(line);

    std::vector<std::string> stderr_lines = SplitLines(stderr_copy_->Text());
    // Both outputs saw the lines in the same order.
    EXPECT_TRUE(file_lines == stderr_lines);

    // The whole line must match, so pieces of two lines mixed together would fail.
    const std::regex shape(kStamp + R"(logger_test\.cpp:\d+: thread (\d+) line (\d+) p{60})");
    for (const auto& [name, lines] :
         {std::pair{"file", file_lines}, std::pair{"stderr", stderr_lines}}) {
        SCOPED_TRACE(name);
        // A repeated pair fails the insert check, and the final size of 8 * 150 = 1200 shows that
        // no line is missing.
        std::set<std::pair<int, int>> seen;
        for (const auto& line : lines) {
            std::smatch match;
            ASSERT_TRUE(std::regex_match(line, match, shape)) << line;
            EXPECT_TRUE(seen.insert({std::stoi(match[1]), std::stoi(match[2])}).second) << line;
        }
        EXPECT_EQ(seen.size(), std::size_t{kThreads * kLines});
    }
}

}  // namespace
}  // namespace tarnholt::logger
