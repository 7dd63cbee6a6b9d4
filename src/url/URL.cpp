/*
 * Answers questions about a URL record and writes it back as text. Scheme lookups go through one
 * table of special schemes, and href joins the stored components, calling pathname for the path.
 * Components are not escaped or checked on the way out, so they must already be in the encoded
 * form that the parser leaves.
 */
#include "url/URL.h"

namespace velmo::url {

namespace {

struct SpecialScheme {
    std::string_view name;
    std::optional<std::uint16_t> port;
};

constexpr SpecialScheme kSpecialSchemes[] = {
    {"ftp", 21}, {"file", std::nullopt}, {"http", 80}, {"https", 443}, {"ws", 80}, {"wss", 443},
};

constexpr std::string_view kSpecialSchemeNames[] = {"ftp", "file", "http", "https", "ws", "wss"};
// Compares only the counts; the names in both tables must be kept the same by hand.
static_assert(std::size(kSpecialSchemeNames) == std::size(kSpecialSchemes));

const SpecialScheme* find_special(std::string_view scheme)
{
    for (const auto& s : kSpecialSchemes) {
        if (s.name == scheme)
            return &s;
    }
    return nullptr;
}

} // namespace

bool is_special_scheme(std::string_view scheme)
{
    return find_special(scheme) != nullptr;
}

std::optional<std::uint16_t> default_port(std::string_view scheme)
{
    const SpecialScheme* s = find_special(scheme);
    // An empty result means either an unknown scheme or "file"; is_special_scheme tells the two
    // apart.
    return s ? s->port : std::nullopt;
}

std::span<const std::string_view> special_scheme_names()
{
    return kSpecialSchemeNames;
}

bool URL::is_special() const
{
    return is_special_scheme(scheme);
}

std::string URL::hostname() const
{
    return host ? host->serialize() : std::string();
}

std::string URL::port_string() const
{
    return port ? std::to_string(*port) : std::string();
}

// https://url.spec.whatwg.org/#url-path-serializer
std::string URL::pathname() const
{
    if (const auto* opaque = std::get_if<OpaquePath>(&path))
        return *opaque;
    std::string out;
    for (const auto& segment : std::get<Segments>(path)) {
        // The slash goes before each segment, so no segments give "" and one empty segment gives
        // "/".
        out += '/';
        out += segment;
    }
    return out;
}

// https://url.spec.whatwg.org/#concept-url-serializer
std::string URL::href(bool exclude_fragment) const
{
    // 1.
    std::string out = scheme + ":";
    // 2.
    if (host) {
        out += "//";
        if (includes_credentials()) {
            out += username;
            if (!password.empty())
                out += ":" + password;
            out += '@';
        }
        out += host->serialize();
        if (port)
            out += ":" + std::to_string(*port);
    }
    // 3. Without "/.", a path "//x" on a host-less URL would read back as a host.
    if (!host) {
        const auto* segments = std::get_if<Segments>(&path);
        if (segments && segments->size() > 1 && segments->front().empty())
            out += "/.";
    }
    // 4.-6.
    out += pathname();
    // Tests presence, not emptiness: an empty query still writes "?", a difference that search()
    // does not show.
    if (query)
        out += "?" + *query;
    if (!exclude_fragment && fragment)
        out += "#" + *fragment;
    return out;
}

} // namespace velmo::url
