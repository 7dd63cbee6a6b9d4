#pragma once

#include "commands/update/InstallerSignature.h"

#include <string_view>

namespace velmo::app {

// The update key that the build setting `base64_line` gives, none when it is
// empty. A key that does not parse is a fatal error: the program would
// otherwise start installers it was built to refuse.
commands::UpdateKeySetting update_key_setting(std::string_view base64_line);

} // namespace velmo::app
