#include "shell/engine/LocalFiles.h"

#include "shell/transport/TransportProtocol.h"
#include "url/URLParser.h"

#include <gio/gio.h>

namespace velmo::shell {

bool LocalFiles::is_local(const url::URL& address)
{
    return address.scheme == protocol::kLocalScheme && address.hostname() == protocol::kLocalHost && !address.port
        && !address.includes_credentials();
}

std::optional<std::string> LocalFiles::file_name(std::string_view path)
{
    if (path.empty() || path == "/")
        return "/index.html";
    g_autofree char* name = g_uri_unescape_segment(path.data(), path.data() + path.size(), "/");
    if (!name)
        return std::nullopt;
    return name[0] == '/' ? std::string(name) : "/" + std::string(name);
}

GBytes* LocalFiles::lookup(std::string_view name)
{
    // Dot segments were already removed when the address was parsed, and the
    // resource tree holds nothing but the frontend files and the icons.
    const std::string key = std::string(kResourceRoot) + std::string(name);
    return g_resources_lookup_data(key.c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
}

GBytes* LocalFiles::file_at(const char* address)
{
    auto parsed = url::parse(address ? address : "");
    if (!parsed || !is_local(*parsed))
        return nullptr;
    auto name = file_name(parsed->pathname());
    return name ? lookup(*name) : nullptr;
}

bool LocalFiles::register_bundle(GBytes* bytes)
{
    GResource* bundle = g_resource_new_from_data(bytes, nullptr);
    if (!bundle)
        return false;
    // Registered for the life of the process, which keeps its reference.
    g_resources_register(bundle);
    g_resource_unref(bundle);
    return true;
}

} // namespace velmo::shell
