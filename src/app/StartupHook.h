#pragma once

#include "commands/update/InstallerSignature.h"
#include "shell/ShellApplication.h"

#include <string>

namespace velmo::app {

// The one-shot start-up hook: registers the update slot and the update key,
// decides what the main window shows and creates it. An unparsable panel
// address is fatal.
shell::StartupHook make_startup_hook(std::string panel_address, std::string window_title,
                                     commands::UpdateKeySetting update_key);

} // namespace velmo::app
