#pragma once

#include "base/Result.h"

#include <string>

namespace velmo::shell {

// The directory of the web-process extension, found relative to the running
// executable so that the build tree and an installed copy both work: the
// build tree mirrors the installed layout (bin/ beside lib/velmo-desktop/).
std::string extension_directory();

// Done when the extension's module is in that directory; otherwise the error
// names the file looked for. Without it pages get no page API at all, so a
// start without it is a broken installation, not a degraded mode.
Result<Done> require_extension();

// `relative` resolved against the running executable's directory.
std::string beside_executable(const char* relative);

} // namespace velmo::shell
