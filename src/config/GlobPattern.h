#pragma once

#include <string_view>

namespace velmo::config {

// Whether `text` matches the glob `pattern`: "*" matches any run of
// characters, "?" exactly one (a UTF-8 code point, or an ill-formed sequence
// as the one U+FFFD it reads as); everything else matches itself.
bool glob_matches(std::string_view pattern, std::string_view text);

} // namespace velmo::config
