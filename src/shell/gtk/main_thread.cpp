/*
 * Moves each task to the heap so that it outlives the caller; an idle source runs it once, and its
 * destroy callback frees it.
 */
#include "shell/gtk/main_thread.h"

#include <glib.h>

namespace tarnholt::shell::gtk {

void OnMainThread(std::function<void()> task) {
    auto* owned = new std::function<void()>(std::move(task));
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            (*static_cast<std::function<void()>*>(data))();
            return G_SOURCE_REMOVE;
        },
        owned, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

}  // namespace tarnholt::shell::gtk
