#pragma once

#include "api/Application.h"
#include "os/Clock.h"

#include <chrono>
#include <memory>

namespace velmo::commands {

// Long enough for the reply to reach the page and for a started installer to
// get going before the shell it replaces goes away.
inline constexpr std::chrono::milliseconds kExitDelay {900};

// Ends the shell with status 0 once `clock` has moved on by kExitDelay, from
// a detached thread that holds its own references to the application and
// the clock: through the event loop while it runs, else through the exit
// clean-up directly. The deadline is read from the clock before this returns.
void start_exit_timer(api::AppHandle app, std::shared_ptr<os::Clock> clock);

} // namespace velmo::commands
