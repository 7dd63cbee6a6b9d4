/*
 * Checks that the registry holds one shared object per type, found by the type alone. A lookup
 * before registration gives null, and a second registration of the same type is refused and leaves
 * the stored object as it was, also when threads race for the place.
 */
#include "api/StateRegistry.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace velmo::api {
namespace {

struct Slot {
    int value;
};

TEST(StateRegistry, HoldsOneValuePerTypeAndTheFirstRegistrationWins)
{
    StateRegistry registry;
    EXPECT_EQ(registry.get<Slot>(), nullptr);
    EXPECT_TRUE(registry.manage(std::make_shared<Slot>(Slot {1})));
    EXPECT_FALSE(registry.manage(std::make_shared<Slot>(Slot {2})));
    EXPECT_TRUE(registry.manage(std::make_shared<std::string>("other type")));
    ASSERT_NE(registry.get<Slot>(), nullptr);
    EXPECT_EQ(registry.get<Slot>()->value, 1);
    EXPECT_EQ(*registry.get<std::string>(), "other type");
}

TEST(StateRegistry, ConcurrentRegistrationsLeaveExactlyOneWinner)
{
    StateRegistry registry;
    std::vector<std::thread> threads;
    std::atomic<int> winners = 0;
    for (int i = 0; i < 16; ++i)
        threads.emplace_back([&, i] { winners += registry.manage(std::make_shared<Slot>(Slot {i})) ? 1 : 0; });
    for (auto& thread : threads)
        thread.join();
    // Which thread wins depends on scheduling, so the count of winners is checked and the stored
    // number is not.
    EXPECT_EQ(winners.load(), 1);
    EXPECT_NE(registry.get<Slot>(), nullptr);
}

} // namespace
} // namespace velmo::api
