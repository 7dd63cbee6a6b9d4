#include "shell/window/Words.h"

#include <gtest/gtest.h>

#include <string>

namespace velmo::shell {
namespace {

TEST(Words, FillInPutsEachValueInItsPlaceApartFromTheWords)
{
    const std::string open = "\u2068", close = "\u2069";
    struct Case {
        const char* what;
        const char* sentence;
        const char* folder;
        std::string filled;
    };
    const Case cases[] = {
        {"in order", "%1$s saved in %2$s", "Downloads",
         open + "a.csv" + close + " saved in " + open + "Downloads" + close},
        // A translation may put the values in another order.
        {"in another order", "%2$s: %1$s", "Downloads", open + "Downloads" + close + ": " + open + "a.csv" + close},
        {"a percent sign", "100%% of %1$s", "Downloads", "100% of " + open + "a.csv" + close},
        // What is not a directive of the values given stays as it is.
        {"a number without a value", "%3$s and %1$s", "Downloads", "%3$s and " + open + "a.csv" + close},
        {"not a string", "%1$d", "Downloads", "%1$d"},
        {"a lone percent sign at the end", "all %", "Downloads", "all %"},
        // A value is never read as a directive: a name may hold "%2$s".
        {"a value that looks like a directive", "%1$s in %2$s", "%1$s",
         open + "a.csv" + close + " in " + open + "%1$s" + close},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fill_in(c.sentence, {"a.csv", c.folder}), c.filled) << c.what;
}

} // namespace
} // namespace velmo::shell
