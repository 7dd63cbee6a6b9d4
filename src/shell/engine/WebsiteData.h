#pragma once

#include <webkit2/webkit2.h>

namespace velmo::shell {

// The web context that every window shares, created once and kept for the
// life of the process.
//
// Its cookies and site storage live in $XDG_DATA_HOME/velmo-desktop and its
// caches in $XDG_CACHE_HOME/velmo-desktop. Left to itself the engine names
// both after the program name, which is the desktop id so that docks and
// compositors match the window to the desktop entry; earlier versions had the
// binary's name there, and following the program name would quietly leave
// every user's sign-in behind in the old directory.
WebKitWebContext* create_web_context();

} // namespace velmo::shell
