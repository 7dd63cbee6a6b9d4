#pragma once

#include "base/Result.h"

#include <webkit2/webkit2.h>

#include <optional>
#include <string>
#include <string_view>

namespace velmo::shell {

// The engine's page processes run in its own sandbox (bubblewrap): their
// own mount, pid, network and UTS namespaces, a system-call filter, no new
// privileges, and none of the user's files. A page process taken over
// through a bug in the script engine, a font or an image decoder then
// reaches nothing of the user's.

// The engine's own switch, which the user may set to run pages unconfined:
// any value but "0" turns the sandbox off, as the engine reads it.
inline constexpr std::string_view kSandboxOffSwitch = "WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS";

// Whether the sandbox can be made on this system; the error says what is
// missing and how to allow it. Asked before the first web process: an
// engine that finds it cannot make one ends the whole program without a
// word, leaving at best a window whose page never loads.
Result<Done> require_page_sandbox();

// Turns the sandbox on for `web_context` and lets into it what the page
// processes must reach and the engine does not give them by itself: the
// web-process extension's directory and a display socket named by a path,
// both read-only, and their own cache directory, `page_processes_cache`
// (give_page_processes_their_own_cache), read-write where it exists. Call
// before the first web process starts and after GTK has opened its display.
// The error says why the sandbox cannot be given what it needs.
Result<Done> confine_page_processes(WebKitWebContext* web_context, const std::string& extension_directory,
                                    const std::optional<std::string>& page_processes_cache);

} // namespace velmo::shell
