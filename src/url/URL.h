#pragma once

#include "url/Host.h"
#include "url/Origin.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace velmo::url {

// A URL record of the URL Standard. Produced by URLParser; the getters return
// the same strings as the standard's API (href, protocol, hostname, ...)
// except that they leave out the API's punctuation where noted.
class URL {
public:
    using Segments = std::vector<std::string>;
    using OpaquePath = std::string;

    // Components, as the parser leaves them.
    std::string scheme;   // lower-case, without ":"
    std::string username; // percent-encoded
    std::string password; // percent-encoded
    std::optional<Host> host;
    std::optional<std::uint16_t> port; // never the scheme's default port
    std::variant<Segments, OpaquePath> path;
    std::optional<std::string> query;    // without "?"
    std::optional<std::string> fragment; // without "#"

    bool is_special() const;
    bool has_opaque_path() const { return std::holds_alternative<OpaquePath>(path); }
    bool includes_credentials() const { return !username.empty() || !password.empty(); }

    // The URL serializer.
    std::string href(bool exclude_fragment = false) const;

    // Component strings, as a URL pattern matches them.
    std::string hostname() const;    // serialized host, or ""
    std::string port_string() const; // decimal port, or ""
    std::string pathname() const;    // the path serializer
    std::string search() const { return query.value_or(""); }
    std::string hash() const { return fragment.value_or(""); }

    Origin origin() const;

    bool operator==(const URL&) const = default;
};

// The default port of a special scheme ("http" -> 80, "file" -> none).
std::optional<std::uint16_t> default_port(std::string_view scheme);
bool is_special_scheme(std::string_view scheme);
// "ftp", "file", "http", "https", "ws", "wss".
std::span<const std::string_view> special_scheme_names();

} // namespace velmo::url
