#pragma once

#include "base/Result.h"
#include "url/URL.h"

#include <string_view>

namespace velmo::url {

// Failures of the basic URL parser. Validation errors that the standard lets
// the parser recover from are not reported.
enum class ParseError {
    MissingSchemeNonRelativeURL, // no scheme, and no base URL to resolve against
    HostMissing,                 // a special URL with an empty host
    InvalidHost,                 // forbidden code point, bad IDNA, ...
    InvalidIPv4,
    InvalidIPv6,
    InvalidPort,                 // non-digit in the port
    PortOutOfRange,
    InvalidCredentials,          // credentials without a host
};

// A short name of the failure, for messages: "missing scheme", "empty host",
// "invalid port number", ...
std::string_view describe(ParseError);

// The basic URL parser on `input`, with an optional base URL.
Result<URL, ParseError> parse(std::string_view input, const URL* base = nullptr);

} // namespace velmo::url
