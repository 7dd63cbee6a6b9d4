#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmo::url {

// Code points of well-formed UTF-8, or nothing for any ill-formed sequence
// (overlong forms, surrogates, values above U+10FFFF, truncation).
std::optional<std::vector<char32_t>> decode_utf8(std::string_view bytes);

// `bytes` with each ill-formed sequence replaced by U+FFFD, the way a browser
// decodes bytes into the string it hands the URL parser.
std::string scrub_utf8(std::string_view bytes);

} // namespace velmo::url
