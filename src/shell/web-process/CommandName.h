#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace velmo::shell::web_process {

// A command name, given as the JSON text the engine writes for the page's
// string. That writer escapes a quote, a backslash, the control characters
// and the code units that have no UTF-8 form of their own (lone surrogates,
// as "\udXXX"), and writes every other character as its UTF-8. So a text
// without a backslash is the name itself in quotes, and the name's UTF-8 is
// cut out of it: encoded once, and by the engine, so that no page script (a
// patched String.prototype, say) has a hand in it.
//
// A name that needs an escape is no granted name (those are plain ASCII),
// and its UTF-8 could not even carry a lone surrogate: "tts_s\uD800top"
// would arrive as "tts_s", and the shell would judge another name than the
// page wrote. Such a name is refused on the spot.

// No name in the access table is longer; a test holds the table to it.
inline constexpr std::size_t kLongestCommandName = 128;

// The name, when it is worth sending to the UI process at all; nothing when
// it is to be refused on the spot. A longer name than any granted one is
// refused too: sent, one of a quarter of a billion characters from an
// untrusted frame took the UI process to a 2.3 GiB peak and held up the
// panel's own calls for seconds, only to be told no.
inline std::optional<std::string_view> sendable_name(std::string_view json)
{
    if (json.size() < 2 || json.size() > kLongestCommandName + 2 || json.find('\\') != std::string_view::npos)
        return std::nullopt;
    return json.substr(1, json.size() - 2);
}

} // namespace velmo::shell::web_process
