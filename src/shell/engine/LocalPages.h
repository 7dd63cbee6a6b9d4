#pragma once

#include "url/URL.h"

#include <glib.h>
#include <webkit2/webkit2.h>

#include <string>
#include <string_view>

namespace velmo::shell {

// The shell's own pages: the files of the frontend directory, compiled into
// the program as GLib resources and served on the shell's secure scheme.
class LocalPages {
public:
    // Where the build puts the frontend files in the resource tree.
    static constexpr std::string_view kResourceRoot = "/io/velmo/desktop/frontend";

    // The decompressed bytes of `path` ("/index.html"), or null.
    static GBytes* lookup(std::string_view path);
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
