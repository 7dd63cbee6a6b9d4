#pragma once

#include "api/Invocation.h"

#include <memory>
#include <span>
#include <string_view>

namespace velmo::os {
class Clock;
class ProcessLauncher;
} // namespace velmo::os

namespace velmo::commands {

class SpeechAvailability;

// The program's command handler: handles exactly the commands of its table
// and answers each call it handles exactly once; returns false, untouched,
// for any other name.
bool dispatch_command(api::Invocation& invocation);

// What the command bodies run with besides the invocation itself.
// dispatch_command() uses the system's launcher and clock and the
// process-wide speech cache; tests give their own.
struct CommandServices {
    os::ProcessLauncher& launcher;
    SpeechAvailability& speech;
    std::shared_ptr<os::Clock> clock;
};

bool dispatch_command_with(api::Invocation& invocation, const CommandServices& services);

// The names of the commands in the table, in its order: what the program's
// permission set is built from, so that every command it can dispatch is one
// that the page may be granted, and no other.
std::span<const std::string_view> program_commands();

} // namespace velmo::commands
