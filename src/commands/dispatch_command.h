#pragma once

#include "shell/api/Invocation.h"

namespace velmo::commands {

// The program's command handler: handles exactly its six command names and
// answers each call it handles exactly once; returns false, untouched, for
// any other name.
bool dispatch_command(shell::Invocation& invocation);

} // namespace velmo::commands
