#pragma once

#include <webkit2/webkit-web-extension.h>

namespace velmo::shell::web_process {

// Alt+Left and Alt+Right go back and forward, unless the page takes them.
// The engine's own default for an arrow key (scrolling) counts as handling
// it, so the UI process never hears of these two as keys the page left
// alone; the document tells it instead. A listener in the shell's script
// world, which page script cannot reach, sees each key first and, once
// every listener of the page has had it, tells the UI process of a key
// that no one prevented. Synthetic events are not keys the user pressed.
void listen_for_history_keys(WebKitWebPage* page, WebKitFrame* frame, WebKitScriptWorld* world);

} // namespace velmo::shell::web_process
