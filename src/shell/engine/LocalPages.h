#pragma once

#include "url/URL.h"

#include <glib.h>
#include <webkit2/webkit2.h>

#include <optional>
#include <string>
#include <string_view>

namespace velmo::shell {

// The shell's own pages: the files of the frontend directory, compiled into
// the program as GLib resources and served on the shell's secure scheme, as
// a web server serves files: in ranges when asked (media elements ask), with
// their type, and by their names with escapes decoded.
class LocalPages {
public:
    // Where the build puts the frontend files in the resource tree.
    static constexpr std::string_view kResourceRoot = "/io/velmo/desktop/frontend";

    // The name of the file that an address's path names, read as a web
    // server reads it: "/two%20words.csv" is "/two words.csv", "/" is
    // "/index.html". None for an escaped "/" or NUL, which name no file.
    static std::optional<std::string> file_name(std::string_view path);
    // The decompressed bytes of the file `name` ("/index.html"), or null.
    static GBytes* lookup(std::string_view name);
    // The file at `address` when it is one of the shell's own pages, or null.
    static GBytes* file_at(const char* address);
    static std::string content_type(std::string_view path);

    // Whether an address (or a serialised origin) is one of the shell's own
    // pages: its scheme at its one host, without port or credentials. Other
    // hosts of the scheme serve nothing and are nobody's.
    static bool is_local(const url::URL& address);

    // Registers the scheme on `web_context`, marks it secure, and keeps pages of
    // other schemes from framing or opening it.
    static void install(WebKitWebContext* web_context);

private:
    static void on_request(WebKitURISchemeRequest* request, gpointer);
};

} // namespace velmo::shell
