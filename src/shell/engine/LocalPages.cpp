/*
 * Answers requests on the shell's scheme with files from the program's resources. install
 * registers the bundle and then the scheme; from there on_request checks the address, turns its
 * path into a file name, looks up the bytes and passes them to serve_file, which picks the status
 * and the range. Every answer, refusals included, leaves through finish. Nothing is kept between
 * requests but the registered bundle.
 */
#include "shell/engine/LocalPages.h"

#include "base/GObjectRef.h"
#include "base/Result.h"
#include "shell/engine/ByteRanges.h"
#include "shell/engine/LocalFiles.h"
#include "shell/transport/TransportProtocol.h"
#include "url/URLParser.h"

#include <gio/gio.h>

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace velmo::shell {

namespace {

// Compares without regard to ASCII case, so "/A.PDF" ends in ".pdf". The size test comes first
// because the pointer would otherwise start before the path.
bool has_ending(std::string_view path, std::string_view ending)
{
    return path.size() >= ending.size()
        && g_ascii_strncasecmp(path.data() + path.size() - ending.size(), ending.data(), ending.size()) == 0;
}

} // namespace

// Each ending starts with its only dot, so at most one entry can match a path and their order does
// not matter: "/a.mjs" does not end in ".js". A name that matches none is sent as plain bytes.
std::string LocalPages::content_type(std::string_view path)
{
    static constexpr std::pair<std::string_view, std::string_view> kTypes[] = {
        {".html", "text/html"},       {".htm", "text/html"},         {".js", "text/javascript"},
        {".mjs", "text/javascript"},  {".css", "text/css"},          {".json", "application/json"},
        {".map", "application/json"}, {".wasm", "application/wasm"}, {".txt", "text/plain"},
        {".csv", "text/csv"},         {".xml", "application/xml"},   {".pdf", "application/pdf"},
        {".svg", "image/svg+xml"},    {".png", "image/png"},         {".jpg", "image/jpeg"},
        {".jpeg", "image/jpeg"},      {".gif", "image/gif"},         {".webp", "image/webp"},
        {".avif", "image/avif"},      {".ico", "image/x-icon"},      {".woff", "font/woff"},
        {".woff2", "font/woff2"},     {".ttf", "font/ttf"},          {".otf", "font/otf"},
        {".vtt", "text/vtt"},         {".mp3", "audio/mpeg"},        {".wav", "audio/wav"},
        {".flac", "audio/flac"},      {".ogg", "audio/ogg"},         {".oga", "audio/ogg"},
        {".opus", "audio/ogg"},       {".m4a", "audio/mp4"},         {".aac", "audio/aac"},
        {".weba", "audio/webm"},      {".webm", "video/webm"},       {".ogv", "video/ogg"},
        {".mp4", "video/mp4"},        {".m4v", "video/mp4"},
    };
    // on_request passes a name in which "/" has already become "/index.html"; this gives a bare
    // path the same type.
    if (path.empty() || path == "/")
        return "text/html";
    for (const auto& [ending, type] : kTypes) {
        if (has_ending(path, ending))
            return std::string(type);
    }
    return "application/octet-stream";
}

namespace {

using Headers = std::vector<std::pair<const char*, std::string>>;

// Sends the one answer to a request. The stream takes its own reference to `body`, so callers may
// drop theirs on return. The stream length is the body's real size, which for a HEAD request is 0
// although the Content-Length header names the full length.
void finish(WebKitURISchemeRequest* request, int status, GBytes* body, const std::string& type,
            const Headers& headers = {})
{
    auto stream = GObjectRef<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(body));
    auto response = GObjectRef<WebKitURISchemeResponse>::adopt(
        webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(g_bytes_get_size(body))));
    webkit_uri_scheme_response_set_content_type(response.get(), type.c_str());
    // The same type as a header too, which is what script reading the
    // response (fetch) is shown.
    SoupMessageHeaders* sent = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_replace(sent, "Content-Type", type.c_str());
    // Replaces rather than appends, so a header given here overrides one of the same name set
    // above.
    for (const auto& [name, value] : headers)
        soup_message_headers_replace(sent, name, value.c_str());
    // The response takes ownership of `sent`, which is why it is not freed here.
    webkit_uri_scheme_response_set_http_headers(response.get(), sent);
    webkit_uri_scheme_response_set_status(response.get(), status, nullptr);
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

// Refusals are plain text: the engine's own error page would be an HTML
// document at the refused address, with the page API in it.
void finish_with_text(WebKitURISchemeRequest* request, int status, std::string text, const Headers& headers = {})
{
    // Copies the text, which ends with this call while the stream may be read later.
    g_autoptr(GBytes) bytes = g_bytes_new(text.data(), text.size());
    finish(request, status, bytes, "text/plain; charset=utf-8", headers);
}

// The whole file, or the one range of it that the request asks for.
void serve_file(WebKitURISchemeRequest* request, GBytes* file, const std::string& type)
{
    const auto size = static_cast<std::uint64_t>(g_bytes_get_size(file));
    SoupMessageHeaders* asked = webkit_uri_scheme_request_get_http_headers(request);
    const char* range = asked ? soup_message_headers_get_one(asked, "Range") : nullptr;
    // Without a Range header the default answer stands, which is the whole file.
    const auto answer = range ? answer_range(range, size) : RangeAnswer {};
    Headers headers {{"Accept-Ranges", "bytes"}};
    if (answer.kind == RangeAnswer::Kind::unsatisfiable) {
        headers.emplace_back("Content-Range", content_range(answer, size));
        finish_with_text(request, 416, {}, headers);
        return;
    }
    const bool part = answer.kind == RangeAnswer::Kind::part;
    const auto length = part ? answer.range.length : size;
    // Taken from the range or the file and not from the body, which a HEAD request leaves empty.
    headers.emplace_back("Content-Length", std::to_string(length));
    if (part)
        headers.emplace_back("Content-Range", content_range(answer, size));
    // A HEAD request is told everything but the bytes.
    const bool head = g_strcmp0(webkit_uri_scheme_request_get_http_method(request), "HEAD") == 0;
    // A slice that shares the file's memory. It must lie within the file, which answer_range
    // ensures by cutting the range to `size`: "bytes=20-99" of 23 bytes gives offset 20 and length
    // 3.
    g_autoptr(GBytes) body = g_bytes_new_from_bytes(file, part ? answer.range.first : 0, head ? 0 : length);
    finish(request, part ? 206 : 200, body, type, headers);
}

} // namespace

void LocalPages::on_request(WebKitURISchemeRequest* request, gpointer)
{
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    auto address = url::parse(uri ? uri : "");
    // The scheme's handler gets requests for any host of it, so the host is checked here, before
    // the path is looked at.
    if (!address || !LocalFiles::is_local(*address)) {
        finish_with_text(request, 404,
                         "the shell's pages are served at " + std::string(protocol::kLocalScheme) + "://"
                             + protocol::kLocalHost + " only\n");
        return;
    }
    const auto path = address->pathname();
    const auto name = LocalFiles::file_name(path);
    // A path that names no file, such as one with an escaped "/", ends in the same 404 as a
    // missing file. The lookup's reference is dropped on return; the answer holds its own.
    g_autoptr(GBytes) file = name ? LocalFiles::lookup(*name) : nullptr;
    if (!file) {
        // Names the path because `name` may be empty here.
        finish_with_text(request, 404, path + " was not found\n");
        return;
    }
    // Typed by the decoded name, so "/a%2Epdf" is served as a PDF.
    serve_file(request, file, content_type(*name));
}

void LocalPages::install(WebKitWebContext* web_context)
{
    // The bundle is itself one resource of the program. Its files can be looked up only once it is
    // registered, so this precedes the scheme; without it each page would be a 404, hence the hard
    // stop.
    g_autoptr(GBytes) bundle = g_resources_lookup_data(LocalFiles::kBundle, G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
    if (!bundle || !LocalFiles::register_bundle(bundle))
        broken_invariant("the program holds no bundle of its frontend files");
    webkit_web_context_register_uri_scheme(web_context, protocol::kLocalScheme, on_request, nullptr, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context);
    webkit_security_manager_register_uri_scheme_as_secure(security, protocol::kLocalScheme);
    // Only pages of the scheme itself may show its pages, in a frame or by a
    // link; the shell's own load of its page comes from outside any page.
    // The access check does not rely on it alone (see classify_caller).
    webkit_security_manager_register_uri_scheme_as_display_isolated(security, protocol::kLocalScheme);
}

} // namespace velmo::shell
