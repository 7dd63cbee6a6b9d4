#pragma once

#include <cstddef>
#include <string_view>

namespace velmo::shell::web_process {

// Whether a command name, given as the JSON text the engine writes for it,
// can cross to the UI process intact. The engine's JSON writer escapes
// exactly the code units that have no UTF-8 form of their own, lone
// surrogates, as "\udXXX", and a NUL as "\u0000"; the UTF-8 text of such a
// name would end or lose the unit there ("tts_s\uD800top" became "tts_s"),
// and the shell would judge another name than the page wrote. No granted
// name holds either, so such a name is refused on the spot. The JSON text
// is read rather than the page's string, so that no page script (a patched
// String.prototype, say) takes part in the check.
inline bool name_survives_the_trip(std::string_view json)
{
    for (std::size_t i = 0; i < json.size(); ++i) {
        if (json[i] != '\\')
            continue;
        if (i + 1 >= json.size())
            return false;
        if (json[i + 1] != 'u') {
            ++i; // a short escape such as \" or \n
            continue;
        }
        if (i + 5 >= json.size())
            return false;
        const std::string_view unit = json.substr(i + 2, 4);
        if (unit == "0000")
            return false;
        const char first = unit[0], second = unit[1];
        if ((first == 'd' || first == 'D') && std::string_view("89abcdefABCDEF").find(second) != std::string_view::npos)
            return false;
        i += 5;
    }
    return true;
}

// No name in the access table is longer; a test holds the table to it.
inline constexpr std::size_t kLongestCommandName = 128;

// Whether a name, as the JSON text of name_survives_the_trip(), is worth
// sending to the UI process at all. Granted names are plain ASCII, so their
// JSON text is the name in quotes; a longer text is a longer name or holds
// an escape, and either way nothing grants it. Such a name is refused on the
// spot: sent, one of a quarter of a billion characters from an untrusted
// frame took the UI process to a 2.3 GiB peak and held up the panel's own
// calls for seconds, only to be told no.
inline bool name_worth_sending(std::string_view json)
{
    return json.size() <= kLongestCommandName + 2 && name_survives_the_trip(json);
}

} // namespace velmo::shell::web_process
