#include "commands/update/ExitTimer.h"

#include "UpdateTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>

namespace velmo::commands {
namespace {

using namespace velmo::testing;

TEST(ExitTimerTest, AsksTheLoopToExitWithZeroOnlyAfterTheDelay)
{
    auto app = std::make_shared<ExitRecordingApplication>();
    auto clock = std::make_shared<ManualClock>();
    start_exit_timer(app, clock);
    EXPECT_EQ(clock->reads(), 1u);
    EXPECT_EQ(clock->wait_for_sleeper(), ManualClock::kStart + kExitDelay);

    // A moment short of the delay the timer still sleeps: it can ask only
    // once the clock has reached its deadline.
    clock->advance(kExitDelay - std::chrono::milliseconds(1));
    EXPECT_EQ(app->request_count(), 0u);

    clock->advance(std::chrono::milliseconds(1));
    const auto request = app->wait_for_request();
    ASSERT_TRUE(request.has_value());
    EXPECT_EQ(request->status, 0);
    EXPECT_EQ(app->request_count(), 1u);
}

// The loop has gone: the timer must end the process itself, after asking.
class LoopGoneApplication : public FakeApplication {
public:
    bool request_exit(int) override
    {
        ++requests;
        return false;
    }
    [[noreturn]] void exit_now(int status) override { std::_Exit(requests == 1 ? status : 3); }
    std::atomic<int> requests = 0;
};

TEST(ExitTimerDeathTest, EndsTheProcessWithZeroWhenTheLoopIsGone)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            auto clock = std::make_shared<ManualClock>();
            start_exit_timer(std::make_shared<LoopGoneApplication>(), clock);
            clock->advance(kExitDelay);
            std::this_thread::sleep_for(std::chrono::seconds(30));
            std::_Exit(1);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace velmo::commands
