#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmo::commands {

// The speech client's rate option for a page's rate (1.0 is normal speed):
// the rate is held to [0.1, 2.0] and mapped onto -90..100, all in float.
std::string rate_argument(float rate);

// The speech client's language option: the language tag up to its first "-"
// or "_" ("fa-IR" -> "fa"), case kept; may be empty.
std::string language_argument(std::string_view language);

// The client's whole argument vector for speaking `text`. The text goes after
// "--", so a text that begins with "-" is spoken rather than read as an option,
// and without its U+0000 characters, so that what follows one is spoken too.
std::vector<std::string> speak_argv(std::string_view text, const std::optional<std::string>& language, float rate);

} // namespace velmo::commands
