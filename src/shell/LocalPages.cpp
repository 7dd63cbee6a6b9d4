/*
 * Serves the shell's own pages to WebKit from the GResource data linked into the program.
 * install() registers the scheme on a web context, and WebKit then calls on_request() for requests
 * under it. on_request() gets the bytes from lookup() and the MIME type from content_type(), then
 * finishes the request with a response or a not-found error.
 */
#include "shell/LocalPages.h"

#include "shell/TransportProtocol.h"

#include <gio/gio.h>

#include <array>
#include <utility>

namespace velmo::shell {

GBytes* LocalPages::lookup(std::string_view path)
{
    if (path.empty() || path == "/")
        path = "/index.html";
    std::string key(kResourceRoot);
    // front() needs a non-empty path, which the index substitution above ensures. Both "/app.js"
    // and "app.js" end up as the root followed by "/app.js".
    if (path.front() != '/')
        key += '/';
    key += path;
    // Dot segments were already removed when the engine parsed the address,
    // and the resource tree holds nothing but the frontend files anyway.
    return g_resources_lookup_data(key.c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
}

std::string LocalPages::content_type(std::string_view path)
{
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 9> kTypes {{
        {".html", "text/html"},
        {".js", "text/javascript"},
        {".mjs", "text/javascript"},
        {".css", "text/css"},
        {".json", "application/json"},
        {".svg", "image/svg+xml"},
        {".png", "image/png"},
        {".ico", "image/x-icon"},
        {".wasm", "application/wasm"},
    }};
    if (path.empty() || path == "/")
        return "text/html";
    // The comparison is case-sensitive, so "logo.PNG" falls through to the generic binary type.
    for (const auto& [ending, type] : kTypes) {
        if (path.ends_with(ending))
            return std::string(type);
    }
    return "application/octet-stream";
}

void LocalPages::on_request(WebKitURISchemeRequest* request, gpointer)
{
    const char* path = webkit_uri_scheme_request_get_path(request);
    GBytes* bytes = lookup(path ? path : "/");
    if (!bytes) {
        GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "%s was not found", path ? path : "/");
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
        return;
    }
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
    webkit_uri_scheme_response_set_content_type(response, content_type(path ? path : "/").c_str());
    webkit_uri_scheme_response_set_status(response, 200, nullptr);
    webkit_uri_scheme_request_finish_with_response(request, response);
    // The response keeps its own reference to the stream, and the stream to the bytes, so these
    // calls drop only the local references.
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(bytes);
}

void LocalPages::install(WebKitWebContext* context)
{
    webkit_web_context_register_uri_scheme(context, protocol::kLocalScheme, on_request, nullptr, nullptr);
    // Without this the engine would not treat the pages as a secure context, and APIs limited to
    // such contexts would be missing.
    webkit_security_manager_register_uri_scheme_as_secure(webkit_web_context_get_security_manager(context),
                                                          protocol::kLocalScheme);
}

} // namespace velmo::shell
