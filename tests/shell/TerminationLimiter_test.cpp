/*
 * Checks the rule that decides whether a page is reloaded after its web process dies: the third
 * death within a minute is refused, and so is every later one. Times are handed in, so the cases
 * cover minutes without waiting.
 */
#include "shell/window/TerminationLimiter.h"

#include <gtest/gtest.h>

#include <vector>

namespace velmo::shell {
namespace {

using namespace std::chrono_literals;

TEST(TerminationLimiter, ReloadsUntilTheThirdDeathWithinAMinuteThenNeverAgain)
{
    struct Case {
        const char* what;
        std::vector<TerminationLimiter::Clock::duration> deaths; // since the start
        std::vector<bool> reloads;
    };
    // In the case with 61s, the first death is already too old, leaving 40s and 61s; 62s is then
    // the third and is refused.
    const Case cases[] = {
        {"one death", {0s}, {true}},
        {"three quick deaths", {0s, 1s, 2s}, {true, true, false}},
        {"the third just inside the minute", {0s, 30s, 59s}, {true, true, false}},
        {"deaths a minute apart", {0s, 60s, 120s, 180s}, {true, true, true, true}},
        {"the first leaves the window", {0s, 40s, 61s, 62s}, {true, true, true, false}},
        {"given up stays given up", {0s, 1s, 2s, 600s}, {true, true, false, false}},
    };
    for (const auto& c : cases) {
        // A new limiter for each case, because giving up is permanent.
        TerminationLimiter limiter;
        TerminationLimiter::Clock::time_point start {};
        std::vector<bool> reloads;
        for (auto at : c.deaths)
            reloads.push_back(limiter.reload_after_termination(start + at));
        EXPECT_EQ(reloads, c.reloads) << c.what;
    }
}

} // namespace
} // namespace velmo::shell
