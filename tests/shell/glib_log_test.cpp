#include "shell/gtk/glib_log.h"

#include <glib.h>
#include <gtest/gtest.h>

#include "support/log_capture.h"

namespace tarnholt::shell::gtk {
namespace {

TEST(ToolkitLog, TheBuildsFilterDecidesWhichLevelsBecomeShellLines) {
    struct Case {
        bool everything;
        GLogLevelFlags level;
        const char* text;
        const char* line;  // nullptr: no line at all
    };
    const Case cases[] = {
        {false, G_LOG_LEVEL_CRITICAL, "view is broken", "ERR | Gtk: view is broken"},
        {false, G_LOG_LEVEL_WARNING, "theme warning", nullptr},
        {false, G_LOG_LEVEL_MESSAGE, "plain message", nullptr},
        {true, G_LOG_LEVEL_WARNING, "theme warning", "WAR | Gtk: theme warning"},
        {true, G_LOG_LEVEL_MESSAGE, "plain message", "INF | Gtk: plain message"},
        {true, G_LOG_LEVEL_DEBUG, "chatty detail", nullptr},
    };
    for (const Case& c : cases) {
        testing::LogCapture log;
        RouteToolkitLog(c.everything);
        g_log_structured("Gtk", c.level, "MESSAGE", "%s", c.text);
        if (c.line)
            EXPECT_TRUE(log.Contains(c.line)) << c.text;
        else
            EXPECT_FALSE(log.Contains(c.text)) << c.text;
    }
}

}  // namespace
}  // namespace tarnholt::shell::gtk
