#pragma once

#include "api/Application.h"

#include <chrono>

namespace velmo::commands {

// Long enough for the reply to reach the page and for a started installer to
// get going before the shell it replaces goes away.
inline constexpr std::chrono::milliseconds kExitDelay {900};

// Ends the shell with status 0 after kExitDelay, from a detached thread that
// holds its own reference to the application: through the event loop while
// it runs, else through the exit clean-up directly.
void start_exit_timer(api::AppHandle app);

} // namespace velmo::commands
