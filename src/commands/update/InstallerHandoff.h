#pragma once

#include "api/Application.h"
#include "base/Result.h"
#include "commands/ProcessLauncher.h"
#include "commands/update/UpdateSlot.h"

#include <string>

namespace velmo::commands {

// Checks that the download in progress is complete, starts the installer as
// its kind requires without waiting for it, and ends the shell shortly after.
// Returns the installer's path as text. Leaves the slot unchanged.
Result<std::string> install_update(const api::AppHandle& app, UpdateSlot& slot, ProcessLauncher& launcher);

} // namespace velmo::commands
