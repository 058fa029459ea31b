/*
 * Checks the logger that puts a level tag in front of each message and passes it on to the
 * process-wide logger. Ordinary levels are called in turn and their output is read from memory;
 * the fatal one ends the process, so it runs in a child process.
 */
#include "logger/shell_level_logger.h"

#include <gtest/gtest.h>

#include "fakes.h"
#include "logger/logger.h"
#include "quiet_regex.h"

namespace tarnholt::logger {
namespace {

TEST(ShellLevelLogger, EachLevelTagsItsLine) {
    auto stderr_copy = std::make_shared<testing::MemoryWriter>();
    // Sends lines to memory without full set-up, so they carry a time but no source location.
    ResetForTest(stderr_copy);
    using Level = void (ShellLevelLogger::*)(std::string_view) const;
    struct Case {
        const char* name;
        Level level;
        const char* line;  // nullptr: nothing written
    };
    // The bar is escaped because these texts become part of a regex. Print adds no tag, and Debug
    // writes nothing at all.
    const Case cases[] = {
        {"print", &ShellLevelLogger::Print, "window ready"},
        {"trace", &ShellLevelLogger::Trace, "TRA \\| window ready"},
        {"debug", &ShellLevelLogger::Debug, nullptr},
        {"info", &ShellLevelLogger::Info, "INF \\| window ready"},
        {"warning", &ShellLevelLogger::Warning, "WAR \\| window ready"},
        {"error", &ShellLevelLogger::Error, "ERR \\| window ready"},
    };
    const ShellLevelLogger shell;
    for (const Case& c : cases) {
        // Starts each level with empty text, so the full match sees one line only.
        stderr_copy->clear();
        (shell.*c.level)("window ready");
        if (!c.line) {
            EXPECT_EQ(stderr_copy->Text(), "") << c.name;
            continue;
        }
        std::regex shape(std::string(R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} )") + c.line + "\n");
        EXPECT_TRUE(std::regex_match(stderr_copy->Text(), shape))
            << c.name << ": " << stderr_copy->Text();
    }
    // Takes the memory writer out of the global logger before other tests run.
    ResetForTest();
}

TEST(ShellLevelLoggerDeathTest, FatalWritesItsLineThenExitsWithOne) {
    // This style starts the test program anew for the child, which avoids forking a process with
    // running threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The pattern is matched against the child's standard error, so the line must be out before
    // the exit.
    EXPECT_EXIT(
        {
            ResetForTest();
            ShellLevelLogger{}.Fatal("renderer crashed");
        },
        ::testing::ExitedWithCode(1), "[0-9][0-9]:[0-9][0-9]:[0-9][0-9] FAT [|] renderer crashed");
}

}  // namespace
}  // namespace tarnholt::logger
