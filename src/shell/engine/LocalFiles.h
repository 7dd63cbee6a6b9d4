#pragma once

// The shell's own files: which addresses are its own, which file an address
// names, and that file's bytes in the program's resources. GLib and the URL
// parser only: the UI process serves the files on the shell's scheme, and
// the page process's media source (src/shell/media/) plays them, by the one
// rule.

#include "url/URL.h"

#include <glib.h>

#include <optional>
#include <string>
#include <string_view>

namespace velmo::shell {

struct LocalFiles {
    // Where the build puts the frontend files in the resource tree.
    static constexpr std::string_view kResourceRoot = "/io/velmo/desktop/frontend";
    // The resource that holds the frontend files as a bundle of their own,
    // registered at start; the page processes get a copy of it.
    static constexpr char kBundle[] = "/io/velmo/desktop/frontend.gresource";

    // Whether an address (or a serialised origin) is one of the shell's own
    // pages: its scheme at its one host, without port or credentials. Other
    // hosts of the scheme serve nothing and are nobody's.
    static bool is_local(const url::URL& address);

    // The name of the file that an address's path names, read as a web
    // server reads it: "/two%20words.csv" is "/two words.csv", "/" is
    // "/index.html". None for an escaped "/" or NUL, which name no file.
    static std::optional<std::string> file_name(std::string_view path);

    // The decompressed bytes of the file `name` ("/index.html"), or null.
    static GBytes* lookup(std::string_view name);

    // The file at `address` when it is one of the shell's own pages, or null.
    static GBytes* file_at(const char* address);

    // Registers the bundle held in `bytes` in this process's resources, so
    // that lookup() finds its files; false when it is no bundle.
    static bool register_bundle(GBytes* bytes);
};

} // namespace velmo::shell
