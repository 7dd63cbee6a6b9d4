#pragma once

#include <webkit2/webkit2.h>

#include <string>

namespace velmo::shell {

// The engine keeps cookies in memory unless it is given a store, so every
// sign-in would be lost at the end of the run. This gives the web
// context's cookie manager an SQLite store in the directory where its data
// manager already keeps the rest of the site data (local storage, IndexedDB),
// and sets no directory of its own. Call before the first web view exists.
// Returns the store's path, or empty when the data manager names no
// directory (an ephemeral web context), in which case cookies stay in memory.
std::string keep_cookies_between_runs(WebKitWebContext* web_context);

} // namespace velmo::shell
