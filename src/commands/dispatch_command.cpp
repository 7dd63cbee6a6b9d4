#include "commands/dispatch_command.h"

namespace velmo::commands {

bool dispatch_command(shell::Invocation&)
{
    return false;
}

} // namespace velmo::commands
