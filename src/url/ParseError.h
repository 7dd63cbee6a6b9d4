#pragma once

#include <string_view>

namespace velmo::url {

// Failures of the basic URL parser. Validation errors that the standard lets
// the parser recover from are not reported.
enum class ParseError {
    MissingSchemeNonRelativeURL, // no scheme, and no base URL to resolve against
    InvalidScheme,               // with a state override: not a scheme
    HostMissing,                 // a special URL with an empty host
    InvalidHost,                 // a domain with a forbidden code point
    InvalidDomain,               // a domain that is not UTF-8 once percent-decoded, or has no ASCII form
    InvalidOpaqueHost,           // a non-special URL's host with a forbidden code point
    InvalidIPv4,
    InvalidIPv6,
    InvalidPort, // non-digit in the port
    PortOutOfRange,
    InvalidCredentials, // credentials without a host
};

// A short name of the failure, for messages: "relative URL without a base",
// "empty host", "invalid port number", ...
std::string_view describe(ParseError);

} // namespace velmo::url
