#pragma once

#include <glib.h>
#include <webkit2/webkit2.h>

#include <string>
#include <string_view>

namespace velmo::shell {

// The shell's own pages: the files of the frontend directory (LocalFiles),
// served on the shell's secure scheme as a web server serves files: in
// ranges when asked, with their type, and by their names with escapes
// decoded.
class LocalPages {
public:
    static std::string content_type(std::string_view path);

    // Registers the frontend files' bundle, the scheme on `web_context`,
    // marks it secure, and keeps pages of other schemes from framing or
    // opening it.
    static void install(WebKitWebContext* web_context);

private:
    static void on_request(WebKitURISchemeRequest* request, gpointer);
};

} // namespace velmo::shell
