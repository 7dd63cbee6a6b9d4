#pragma once

#include <webkit2/webkit2.h>

#include <string>

namespace velmo::shell {

// The engine lets its page processes write the whole of the user's cache
// directory, where they keep what they build (the media framework's plugin
// registry, the graphics driver's compiled shaders, fonts' caches): one
// taken over could plant data in every other program's cache, for that
// program to load. So the engine's processes get a cache directory of the
// shell's own, $XDG_CACHE_HOME/velmo-desktop/page-processes, which the
// sandbox lets them write (confine_page_processes), and nothing else of the
// user's cache.
//
// This process must read nothing that the page processes write there: its
// graphics driver's cache holds compiled code that it would run here,
// outside the sandbox, and GTK's file chooser decodes the thumbnails that
// GIO finds below GLib's user cache directory. The engine lets in whatever
// GLib answers as that directory, which GLib reads from XDG_CACHE_HOME once
// and keeps. So GLib is made to answer, for the life of this process, a
// path in /proc that can never exist: the engine then lets in nothing
// of it, and this process keeps no cache through GLib (its graphics driver
// and font library read the user's own, from the environment, which is the
// user's again at once, for this process and for the processes it starts).
// The page processes take up their directory as they start (the
// web-process extension sets their XDG_CACHE_HOME to the directory returned
// here, the engine's initialization data for it).
//
// Call it before any thread starts and before anything asks GLib for the
// user's cache directory. Returns the page processes' directory, made where
// it can be (where it cannot, as on a read-only home, they keep no cache
// between runs).
std::string give_page_processes_their_own_cache();

// The web context that every window shares, created once and kept for the
// life of the process.
//
// Its cookies and site storage live in $XDG_DATA_HOME/velmo-desktop and its
// caches in $XDG_CACHE_HOME/velmo-desktop, as the user's environment names
// them. The page processes' directory lies below that one and holds none of
// those caches, so that no page process can rewrite what the network
// process keeps of the panel's own scripts. Left to itself the engine names
// both directories after the program name, which is the desktop id so that
// docks and compositors match the window to the desktop entry; earlier
// versions had the binary's name there, and following the program name
// would quietly leave every user's sign-in behind in the old directory.
WebKitWebContext* create_web_context();

} // namespace velmo::shell
