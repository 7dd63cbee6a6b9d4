#pragma once

#include "commands/ProcessLauncher.h"
#include "commands/SpeechEngine.h"
#include "shell/api/Invocation.h"

namespace velmo::commands {

// The program's command handler: handles exactly its six command names and
// answers each call it handles exactly once; returns false, untouched, for
// any other name.
bool dispatch_command(shell::Invocation& invocation);

// What the command bodies run with besides the invocation itself. The plain
// form above uses the system's launcher and the process-wide speech cache.
struct CommandServices {
    ProcessLauncher& launcher;
    SpeechAvailability& speech;
};

bool dispatch_command(shell::Invocation& invocation, const CommandServices& services);

} // namespace velmo::commands
