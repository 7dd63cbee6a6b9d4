#pragma once

#include <string>
#include <string_view>

namespace velmo {

// `relative` resolved against the running executable's directory, so that a
// file the build puts beside the program is found the same way in the build
// tree and in an installed copy (the build tree mirrors the installed
// layout). Aborts when the executable cannot be found: nothing the program
// ships could be found either.
std::string beside_executable(std::string_view relative);

} // namespace velmo
