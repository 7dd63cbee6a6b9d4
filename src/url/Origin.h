#pragma once

#include "url/Host.h"

#include <cstdint>
#include <optional>
#include <string>

namespace velmo::url {

// An origin is a value: either opaque, or a (scheme, host, port) tuple.
class Origin {
public:
    static Origin opaque() { return Origin(); }
    static Origin tuple(std::string scheme, Host host, std::optional<std::uint16_t> port)
    {
        return Origin(std::move(scheme), std::move(host), port);
    }

    bool is_opaque() const { return !m_host.has_value(); }
    const std::string& scheme() const { return m_scheme; }
    const std::optional<Host>& host() const { return m_host; }
    std::optional<std::uint16_t> port() const { return m_port; }

    // "https://example.com:8443", or "null" for an opaque origin.
    std::string serialize() const;

    // Same origin: two opaque origins are never the same here, since we
    // don't track their identity.
    bool is_same_origin(const Origin& other) const;

private:
    Origin() = default;
    Origin(std::string scheme, Host host, std::optional<std::uint16_t> port)
        : m_scheme(std::move(scheme)), m_host(std::move(host)), m_port(port)
    {
    }

    std::string m_scheme;
    std::optional<Host> m_host;
    std::optional<std::uint16_t> m_port;
};

} // namespace velmo::url
