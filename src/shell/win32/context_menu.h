// The standard context menu of the web view, narrowed to what belongs in a
// single-page program. The page has already decided where a menu opens at
// all (it cancels the event elsewhere, and then none is requested).
#pragma once

#include "shell/win32/com_handler.h"
#include "shell/win32/webview2.h"

namespace tarnholt::shell::win32 {

// Keeps the editing actions (and the inspector when `developer_tools`),
// drops navigation, saving, printing and the like, and makes sure copy and
// select-all are offered: text marked as the player's to copy has no other
// menu. Custom items are made through `environment`, when it can.
void NarrowContextMenu(wv2::ICoreWebView2ContextMenuRequestedEventArgs* args,
                       const ComPtr<wv2::ICoreWebView2Environment9>& environment,
                       const ComPtr<wv2::ICoreWebView2>& view, bool developer_tools);

}  // namespace tarnholt::shell::win32
