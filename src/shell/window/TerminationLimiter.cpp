/*
 * Keeps recent termination times, oldest first, and refuses for good once m_limit of them, this
 * one included, fall within m_window.
 */
#include "shell/window/TerminationLimiter.h"

namespace velmo::shell {

bool TerminationLimiter::reload_after_termination(Clock::time_point now)
{
    while (!m_recent.empty() && now - m_recent.front() >= m_window)
        m_recent.pop_front();
    m_recent.push_back(now);
    if (m_recent.size() >= m_limit)
        m_given_up = true;
    return !m_given_up;
}

} // namespace velmo::shell
