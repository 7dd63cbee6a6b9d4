#include "config/GlobPattern.h"

#include <gtest/gtest.h>

namespace velmo::config {
namespace {

struct GlobCase {
    const char* pattern;
    const char* text;
    bool expected;
};

TEST(GlobPattern, Table)
{
    const GlobCase cases[] = {
        {"main", "main", true},
        {"main", "main2", false},
        {"main", "mai", false},
        {"main", "Main", false},
        {"", "", true},
        {"", "x", false},
        {"*", "", true},
        {"*", "anything", true},
        {"m*", "main", true},
        {"*n", "main", true},
        {"*n", "mains", false},
        {"m?in", "main", true},
        {"m?in", "min", false},
        {"?", "\xC3\xA9", true}, // one character, two bytes
        {"??", "\xC3\xA9", false},
        {"a*b*c", "axxbyyc", true},
        {"a*b*c", "axxbyy", false},
        {"a*bc", "abcbc", true}, // the first "bc" is not the last
        {"*.*", "panel", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(glob_matches(c.pattern, c.text), c.expected) << c.pattern << " vs " << c.text;
}

} // namespace
} // namespace velmo::config
