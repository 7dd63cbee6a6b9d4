#pragma once

#include <chrono>
#include <memory>

namespace velmo::os {

// The seam in front of the steady clock and of sleeping on it, so that a
// test can move time by hand instead of waiting it out.
class Clock {
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    virtual ~Clock() = default;
    virtual TimePoint now() = 0;
    // Returns once now() has reached `deadline`.
    virtual void sleep_until(TimePoint deadline) = 0;
};

// Shared, because a thread that sleeps on it may outlive whoever started it.
std::shared_ptr<Clock> system_clock();

} // namespace velmo::os
