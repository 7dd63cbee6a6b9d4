#pragma once

#include "base/Result.h"
#include "url/Host.h"
#include "url/URLParser.h"

#include <string>
#include <string_view>

namespace velmo::url {

// The host parser on the text between the authority's "@" (or "//") and its
// port or path. `is_opaque` is true for the hosts of non-special schemes.
Result<Host, ParseError> parse_host(std::string_view input, bool is_opaque);

// A domain (UTF-8, percent-decoded) in the ASCII form that DNS sees.
Result<std::string, ParseError> domain_to_ascii(std::string_view domain);

} // namespace velmo::url
