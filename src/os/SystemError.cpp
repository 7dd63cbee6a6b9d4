#include "os/SystemError.h"

#include <clocale>
#include <cstring>
#include <locale.h>

namespace velmo::os {

std::string system_error_text(int errnum)
{
    // strerror() speaks the user's language once the program has set its
    // locale; the C locale's descriptions are the ones scripts match on.
    static const locale_t untranslated = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    if (!untranslated)
        return "Unknown error " + std::to_string(errnum) + " (os error " + std::to_string(errnum) + ")";
    return std::string(strerror_l(errnum, untranslated)) + " (os error " + std::to_string(errnum) + ")";
}

} // namespace velmo::os
