// The toolkit's own log messages (GLib, GTK, WebKit) into the launcher log
// through the shell adapter, with the level filter of the build.
#pragma once

namespace tarnholt::shell::gtk {

// Production builds pass errors (and fatal messages) only.
void RouteToolkitLog(bool everything);

}  // namespace tarnholt::shell::gtk
