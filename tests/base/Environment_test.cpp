#include "base/Environment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmo {
namespace {

using Variables = std::vector<std::pair<std::string_view, std::string_view>>;

std::vector<std::string> entries_for_exec(const Environment& environment)
{
    std::vector<std::string> entries;
    for (char* const* entry = environment.for_exec(); *entry; ++entry)
        entries.emplace_back(*entry);
    return entries;
}

// An environment as exec may hand one over: a name twice, an entry without
// "=", an empty value, a value with "=" in it, a name that begins another.
const std::vector<std::string> kOdd = {"PATH=/usr/bin", "LONELY", "EMPTY=", "PATHS=a=b", "PATH=/second", "=nameless"};

TEST(Environment, FindsAVariableAsGetenvDoes)
{
    const Environment odd(kOdd);
    const struct {
        std::string_view name;
        std::optional<std::string_view> value;
    } cases[] = {
        {"PATH", "/usr/bin"}, // the first of two
        {"PATHS", "a=b"},      {"EMPTY", ""},      {"LONELY", std::nullopt},
        {"PAT", std::nullopt}, {"", std::nullopt}, {"MISSING", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(odd.find(c.name), c.value) << c.name;
    EXPECT_EQ(odd.variables(), (Variables {{"PATH", "/usr/bin"}, {"EMPTY", ""}, {"PATHS", "a=b"}}));
}

TEST(Environment, ExecGetsEveryEntryAsItWasAlsoAfterAMove)
{
    Environment odd(kOdd);
    EXPECT_EQ(entries_for_exec(odd), kOdd);
    const Environment moved(std::move(odd));
    EXPECT_EQ(entries_for_exec(moved), kOdd);
    EXPECT_EQ(entries_for_exec(moved.without({"PATH", "EMPTY"})),
              (std::vector<std::string> {"LONELY", "PATHS=a=b", "=nameless"}));
    EXPECT_EQ(entries_for_exec(Environment({})), std::vector<std::string> {});
}

// What the programs started for the user get: the environment as it was
// when it was kept, whatever the program set or unset afterwards, but for
// the startup id that the desktop gave this program alone.
TEST(Environment, TheUsersIsTheOneKeptAtTheStart)
{
    ::setenv("VELMO_TEST_USERS", "the user's", 1);
    ::unsetenv("VELMO_TEST_ADDED");
    ::setenv("DESKTOP_STARTUP_ID", "velmo-desktop-1_TIME42", 1);
    keep_users_environment();
    ::setenv("VELMO_TEST_USERS", "the shell's", 1);
    ::setenv("VELMO_TEST_ADDED", "the shell's", 1);

    const Environment& users = users_environment();
    EXPECT_EQ(users.find("VELMO_TEST_USERS"), "the user's");
    EXPECT_EQ(users.find("VELMO_TEST_ADDED"), std::nullopt);
    EXPECT_EQ(users.find("DESKTOP_STARTUP_ID"), std::nullopt);
    EXPECT_EQ(users.find("PATH"),
              std::getenv("PATH") ? std::optional<std::string_view>(std::getenv("PATH")) : std::nullopt);
    ::unsetenv("VELMO_TEST_USERS");
    ::unsetenv("VELMO_TEST_ADDED");
    ::unsetenv("DESKTOP_STARTUP_ID");
}

} // namespace
} // namespace velmo
