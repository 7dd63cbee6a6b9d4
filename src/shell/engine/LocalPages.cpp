#include "shell/engine/LocalPages.h"

#include "base/GObjectRef.h"
#include "shell/transport/TransportProtocol.h"
#include "url/URLParser.h"

#include <gio/gio.h>

#include <array>
#include <utility>

namespace velmo::shell {

GBytes* LocalPages::lookup(std::string_view path)
{
    if (path.empty() || path == "/")
        path = "/index.html";
    std::string key(kResourceRoot);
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
    for (const auto& [ending, type] : kTypes) {
        if (path.ends_with(ending))
            return std::string(type);
    }
    return "application/octet-stream";
}

bool LocalPages::is_local(const url::URL& address)
{
    return address.scheme == protocol::kLocalScheme && address.hostname() == protocol::kLocalHost && !address.port
        && !address.includes_credentials();
}

namespace {

void finish(WebKitURISchemeRequest* request, int status, GBytes* bytes, const std::string& type)
{
    auto stream = GObjectRef<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(bytes));
    auto response = GObjectRef<WebKitURISchemeResponse>::adopt(
        webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(g_bytes_get_size(bytes))));
    webkit_uri_scheme_response_set_content_type(response.get(), type.c_str());
    // The same type as a header too, which is what script reading the
    // response (fetch) is shown.
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_replace(headers, "Content-Type", type.c_str());
    webkit_uri_scheme_response_set_http_headers(response.get(), headers);
    webkit_uri_scheme_response_set_status(response.get(), status, nullptr);
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

// Refusals are plain text: the engine's own error page would be an HTML
// document at the refused address, with the page API in it.
void finish_with_text(WebKitURISchemeRequest* request, int status, std::string text)
{
    g_autoptr(GBytes) bytes = g_bytes_new(text.data(), text.size());
    finish(request, status, bytes, "text/plain; charset=utf-8");
}

} // namespace

void LocalPages::on_request(WebKitURISchemeRequest* request, gpointer)
{
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    auto address = url::parse(uri ? uri : "");
    if (!address || !is_local(*address)) {
        finish_with_text(request, 404, "the shell's pages are served at " + std::string(protocol::kLocalScheme) + "://"
                                           + protocol::kLocalHost + " only\n");
        return;
    }
    const char* path = webkit_uri_scheme_request_get_path(request);
    g_autoptr(GBytes) bytes = lookup(path ? path : "/");
    if (!bytes) {
        finish_with_text(request, 404, std::string(path ? path : "/") + " was not found\n");
        return;
    }
    finish(request, 200, bytes, content_type(path ? path : "/"));
}

void LocalPages::install(WebKitWebContext* web_context)
{
    webkit_web_context_register_uri_scheme(web_context, protocol::kLocalScheme, on_request, nullptr, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context);
    webkit_security_manager_register_uri_scheme_as_secure(security, protocol::kLocalScheme);
    // Only pages of the scheme itself may show its pages, in a frame or by a
    // link; the shell's own load of its page comes from outside any page.
    // The access check does not rely on it alone (see classify_caller).
    webkit_security_manager_register_uri_scheme_as_display_isolated(security, protocol::kLocalScheme);
}

} // namespace velmo::shell
