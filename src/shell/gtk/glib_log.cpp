/*
 * Routes GLib's structured log records to the launcher log as "domain: message", or the bare
 * message when there is no domain. Errors and criticals pass in every build, the lower levels only
 * while the shared flag is set. Calling the routing function again changes the flag but does not
 * install the writer twice.
 */
#include "shell/gtk/glib_log.h"

#include <glib.h>

#include <atomic>
#include <mutex>
#include <string>

#include "logger/shell_level_logger.h"

namespace tarnholt::shell::gtk {
namespace {

// Atomic because GLib calls the writer on whichever thread logs.
std::atomic<bool> pass_everything{false};

GLogWriterOutput WriteToLauncherLog(GLogLevelFlags level, const GLogField* fields, gsize count,
                                    gpointer) {
    std::string domain, message;
    for (gsize i = 0; i < count; ++i) {
        const std::string key = fields[i].key;
        // A negative length marks a null-terminated string, the only form that can be read as text
        // without a size.
        if (fields[i].length < 0 && (key == "MESSAGE" || key == "GLIB_DOMAIN")) {
            (key == "MESSAGE" ? message : domain) = static_cast<const char*>(fields[i].value);
        }
    }
    const std::string text = domain.empty() ? message : domain + ": " + message;
    const logger::ShellLevelLogger log;
    if (level & G_LOG_LEVEL_ERROR) log.Fatal(text);
    if (level & G_LOG_LEVEL_CRITICAL) {
        log.Error(text);
    } else if (pass_everything) {
        if (level & G_LOG_LEVEL_WARNING)
            log.Warning(text);
        else if (level & (G_LOG_LEVEL_MESSAGE | G_LOG_LEVEL_INFO))
            log.Info(text);
        else
            log.Debug(text);
    }
    return G_LOG_WRITER_HANDLED;
}

}  // namespace

void RouteToolkitLog(bool everything) {
    pass_everything = everything;
    // GLib takes a writer once per process.
    static std::once_flag installed;
    std::call_once(installed, [] { g_log_set_writer_func(WriteToLauncherLog, nullptr, nullptr); });
}

}  // namespace tarnholt::shell::gtk
