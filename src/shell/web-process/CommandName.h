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

} // namespace velmo::shell::web_process
