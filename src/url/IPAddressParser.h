#pragma once

#include "url/Host.h"

#include <optional>
#include <string_view>

namespace velmo::url {

// Whether a domain's last label is a number ("1", "0x7f", "1.2.3.4.") and
// the domain must therefore be read as an IPv4 address or rejected.
bool ends_in_a_number(std::string_view domain);

// "127.1", "0x7f.0.0.1", "2130706433" -> 127.0.0.1. Nothing if invalid.
std::optional<Host::IPv4> parse_ipv4(std::string_view text);

// The text between "[" and "]". Nothing if invalid.
std::optional<Host::IPv6> parse_ipv6(std::string_view text);

} // namespace velmo::url
