#pragma once

#include <webkit2/webkit-web-extension.h>

namespace velmo::shell::web_process {

// The page's media player reads the shell's own files in this process,
// through the shell's media plugin (src/shell/media/), which finds them in
// this process's resources: asks the UI for its copy of them
// (protocol::kLocalFiles) and registers it when it comes. Asked at the
// extension's start, it comes before any page of the process has loaded:
// the UI answers at once, on the connection that later carries the pages.
void request_local_files(WebKitWebExtension* extension);

} // namespace velmo::shell::web_process
