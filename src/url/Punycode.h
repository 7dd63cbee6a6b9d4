#pragma once

#include <optional>
#include <string>
#include <vector>

namespace velmo::url {

// The Punycode encoding of RFC 3492 for one label: "bücher" -> "bcher-kva"
// (without the "xn--" prefix). Nothing on arithmetic overflow, which only
// absurdly long labels reach.
std::optional<std::string> punycode_encode(const std::vector<char32_t>& label);

} // namespace velmo::url
