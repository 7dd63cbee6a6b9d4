#pragma once

#include <webkit2/webkit2.h>

namespace velmo::shell {

// The engine's media player reads a file in the page process, through a
// source element for the file's scheme, and it plays only the schemes it
// knows or that its environment names: it knows no source for the shell's
// own. So the page processes get a plugin with one (src/shell/media/) and a
// copy of the shell's files to read it from.
class LocalMedia {
public:
    // Names the plugin's directory and the shell's scheme in the environment
    // that the page processes inherit. Call it before any other thread runs
    // and before the first page process.
    static void prepare_environment();

    // Answers each page process's request for the shell's files with a
    // sealed memory file that holds their bundle (LocalFiles::kBundle).
    static void install(WebKitWebContext* web_context);
};

} // namespace velmo::shell
