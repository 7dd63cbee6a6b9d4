#pragma once

#include <string>

namespace velmo::shell {

// The directory of the web-process extension, found relative to the running
// executable so that the build tree and an installed copy both work: the
// build tree mirrors the installed layout (bin/ beside lib/velmo-desktop/).
std::string extension_directory();

// `relative` resolved against the running executable's directory.
std::string beside_executable(const char* relative);

} // namespace velmo::shell
