/*
 * Tries a compiled protocol pattern on each special scheme name, stopping at the first match.
 */
#include "url/pattern/SpecialSchemes.h"

namespace velmo::url::pattern {

bool matches_a_special_scheme(const URLPattern::ComponentPattern& protocol)
{
    for (std::string_view scheme : special_scheme_names()) {
        if (protocol.matches(scheme))
            return true;
    }
    return false;
}

} // namespace velmo::url::pattern
