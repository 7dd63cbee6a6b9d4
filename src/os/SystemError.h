#pragma once

#include <string>

namespace velmo::os {

// The system's description of an errno value and its number:
// "No such file or directory (os error 2)". Pages and scripts read it, so it
// is the same text in every locale the user may run in.
std::string system_error_text(int errnum);

} // namespace velmo::os
