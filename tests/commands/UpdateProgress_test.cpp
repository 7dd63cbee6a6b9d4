/*
 * Checks how a received and a total amount become a percentage and a compact JSON payload. The
 * share is rounded to a whole number and capped at 100, and a total of 0 gives -1.
 */
#include "commands/update/UpdateProgress.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <tuple>

namespace velmo::commands {
namespace {

constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

class PercentTest : public ::testing::TestWithParam<std::tuple<std::uint64_t, std::uint64_t, std::int32_t>> {};

TEST_P(PercentTest, RoundsHalfAwayFromZeroAndCaps)
{
    const auto [received, total, percent] = GetParam();
    EXPECT_EQ((UpdateProgress {received, total}.percent()), percent);
}

// 1 of 8 is 12.5 and gives 13; 199 of 200 is 99.5 and already gives 100. With kMax received,
// multiplying by 100 in 64 bits would overflow, yet the result must be 100.
INSTANTIATE_TEST_SUITE_P(
    Shares, PercentTest,
    ::testing::Values(std::make_tuple(1, 3, 33), std::make_tuple(2, 3, 67), std::make_tuple(1, 8, 13),
                      std::make_tuple(199, 200, 100), std::make_tuple(0, 100, 0), std::make_tuple(150, 100, 100),
                      std::make_tuple(kMax, 1, 100), std::make_tuple(1, kMax, 0), std::make_tuple(0, 0, -1),
                      std::make_tuple(5, 0, -1)));

TEST(UpdateProgressTest, PayloadKeepsItsKeyOrderAndHasNoSpaces)
{
    EXPECT_EQ((UpdateProgress {65536, 1048576}.to_json().dump()), R"({"received":65536,"total":1048576,"percent":6})");
    EXPECT_EQ((UpdateProgress {kMax, 0}.to_json().dump()),
              R"({"received":18446744073709551615,"total":0,"percent":-1})");
}

} // namespace
} // namespace velmo::commands
