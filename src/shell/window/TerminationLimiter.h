#pragma once

// Decides whether a window whose web process died is loaded again. A page
// that kills its own process at every load must not make the shell reload it
// for ever, so after a few deaths in a short time the shell gives up for
// good. No GTK here, so that it is tested without a display.

#include <chrono>
#include <cstddef>
#include <deque>

namespace velmo::shell {

class TerminationLimiter {
public:
    using Clock = std::chrono::steady_clock;

    TerminationLimiter(std::size_t limit = 3, Clock::duration window = std::chrono::minutes(1))
        : m_limit(limit), m_window(window)
    {
    }

    // Notes a termination at `now`; true when the window is to be loaded
    // again. Once it has said no, it says no to every later termination.
    bool reload_after_termination(Clock::time_point now);

    std::size_t limit() const { return m_limit; }
    bool given_up() const { return m_given_up; }

private:
    std::size_t m_limit;
    Clock::duration m_window;
    std::deque<Clock::time_point> m_recent;
    bool m_given_up = false;
};

} // namespace velmo::shell
