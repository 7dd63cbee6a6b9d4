#include "commands/update/ExitTimer.h"

#include <system_error>
#include <thread>

namespace velmo::commands {

namespace {

void exit_shell(api::Application& app)
{
    if (!app.request_exit(0))
        app.exit_now(0);
}

} // namespace

void start_exit_timer(api::AppHandle app, std::shared_ptr<os::Clock> clock)
{
    const os::Clock::TimePoint deadline = clock->now() + kExitDelay;
    try {
        std::thread([app, clock, deadline] {
            clock->sleep_until(deadline);
            exit_shell(*app);
        }).detach();
    } catch (const std::system_error&) {
        // No thread to wait in. The installer is already running and expects
        // the shell to end, so end it now rather than never.
        exit_shell(*app);
    }
}

} // namespace velmo::commands
