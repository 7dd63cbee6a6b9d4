#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <variant>

namespace velmo::url {

// A host as the URL Standard defines it: a domain, an IPv4 or IPv6 address, an
// opaque host (non-special schemes) or the empty host.
class Host {
public:
    struct Domain {
        std::string name; // ASCII, lower-cased, percent-decoded
        bool operator==(const Domain&) const = default;
    };
    struct IPv4 {
        std::uint32_t address = 0;
        bool operator==(const IPv4&) const = default;
    };
    struct IPv6 {
        std::array<std::uint16_t, 8> pieces {};
        bool operator==(const IPv6&) const = default;
    };
    struct Opaque {
        std::string text; // percent-encoded as written
        bool operator==(const Opaque&) const = default;
    };
    struct Empty {
        bool operator==(const Empty&) const = default;
    };
    using Value = std::variant<Domain, IPv4, IPv6, Opaque, Empty>;

    Host(Value value) : m_value(std::move(value)) {}

    const Value& value() const { return m_value; }
    bool is_domain() const { return std::holds_alternative<Domain>(m_value); }
    bool is_empty() const { return std::holds_alternative<Empty>(m_value); }

    // The host serializer: "example.com", "192.0.2.1", "[2001:db8::1]".
    std::string serialize() const;

    bool operator==(const Host&) const = default;

private:
    Value m_value;
};

} // namespace velmo::url
