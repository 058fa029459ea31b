// Work handed to the GTK main loop from any thread.
#pragma once

#include <functional>

namespace tarnholt::shell::gtk {

// Runs `task` on the main loop's thread at its next turn; dropped if the loop
// never turns again.
void OnMainThread(std::function<void()> task);

}  // namespace tarnholt::shell::gtk
