/*
 * Maps each parser failure to a fixed English phrase; the returned views point at string literals,
 * so a caller may keep them for as long as it likes.
 */
#include "url/ParseError.h"

#include "base/Result.h"

namespace velmo::url {

std::string_view describe(ParseError error)
{
    // There is no default case, so a compiler that checks enum switches can point out a new
    // ParseError that has no text here.
    switch (error) {
    case ParseError::MissingSchemeNonRelativeURL:
        return "relative URL without a base";
    case ParseError::InvalidScheme:
        return "invalid scheme";
    case ParseError::HostMissing:
        return "empty host";
    case ParseError::InvalidHost:
        return "invalid domain character";
    case ParseError::InvalidDomain:
        return "invalid domain name";
    case ParseError::InvalidOpaqueHost:
        return "invalid host character";
    case ParseError::InvalidIPv4:
        return "invalid IPv4 address";
    case ParseError::InvalidIPv6:
        return "invalid IPv6 address";
    case ParseError::InvalidPort:
        return "invalid port number";
    case ParseError::PortOutOfRange:
        return "port out of range";
    case ParseError::InvalidCredentials:
        return "credentials without a host";
    }
    broken_invariant("unknown URL parse error");
}

} // namespace velmo::url
