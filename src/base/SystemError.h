#pragma once

#include <string>

namespace velmo {

// The operating system's description of an error number and the number:
// "No such file or directory (os error 2)".
std::string system_error_text(int errnum);

} // namespace velmo
