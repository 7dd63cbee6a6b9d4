#pragma once

#include "base/Result.h"
#include "shell/window/WindowDescription.h"

#include <string>
#include <string_view>

namespace velmo::app {

// What the main window opens for `address`: an address whose first four
// bytes are "http" is parsed as an absolute URL and opened as it is; anything
// else opens the shell's own page "index.html". The error is a short name of
// the parse failure.
Result<shell::WindowContent> panel_content(std::string_view address);

} // namespace velmo::app
