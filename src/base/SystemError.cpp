#include "base/SystemError.h"

#include <cstring>

namespace velmo {

namespace {

// strerror_r comes in two shapes depending on the feature macros; accept both.
[[maybe_unused]] const char* strerror_result(int rc, const char* buffer)
{
    return rc == 0 ? buffer : nullptr;
}
[[maybe_unused]] const char* strerror_result(const char* result, const char*)
{
    return result;
}

} // namespace

std::string system_error_text(int errnum)
{
    char buffer[256] = {};
    const char* description = strerror_result(strerror_r(errnum, buffer, sizeof buffer), buffer);
    std::string text = description ? description : "Unknown error " + std::to_string(errnum);
    return text + " (os error " + std::to_string(errnum) + ")";
}

} // namespace velmo
