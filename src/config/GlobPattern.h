#pragma once

#include <string_view>

namespace velmo::config {

// Whether `text` matches the glob `pattern`: "*" matches any run of
// characters, "?" exactly one; everything else matches itself.
bool glob_matches(std::string_view pattern, std::string_view text);

} // namespace velmo::config
