/*
 * Pins down, case by case, how a rate, a language tag and a text become the argument list of
 * spd-say. A rate turns into a whole percentage away from normal speed, held between -90 and 100,
 * and a tag is cut at its first '-' or '_'. speak_argv puts both results before "--", so a text
 * such as "-C now" arrives as text and not as an option.
 */
#include "commands/speech/SpeechOptions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace velmo::commands {
namespace {

using Argv = std::vector<std::string>;

TEST(SpeechOptions, RateArgument)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    const struct {
        float rate;
        const char* expected;
    } cases[] = {
        // clang-format off
        {1.0f, "0"},     {0.5f, "-50"},  {0.75f, "-25"}, {1.25f, "25"},   {1.5f, "50"},
        {2.0f, "100"},   {3.0f, "100"},  {infinity, "100"},
        {0.1f, "-90"},   {0.05f, "-90"}, {0.0f, "-90"},  {-1.0f, "-90"},  {-infinity, "-90"}, {nan, "-90"},
        {1.065f, "7"},
        {0.115f, "-89"}, // the arithmetic is single precision; in double this is -88
        {1.125f, "13"},  // halfway cases go away from zero
        {0.875f, "-13"},
        // clang-format on
    };
    for (const auto& c : cases)
        EXPECT_EQ(rate_argument(c.rate), c.expected) << c.rate;
}

TEST(SpeechOptions, LanguageArgument)
{
    const struct {
        const char* language;
        const char* expected;
    } cases[] = {
        // clang-format off
        {"fa-IR", "fa"}, {"en_US", "en"}, {"de", "de"}, {"EN-us", "EN"}, {"zh_Hant-TW", "zh"},
        {"", ""},        {"-x", ""},      {"_x", ""},
        // clang-format on
    };
    for (const auto& c : cases)
        EXPECT_EQ(language_argument(c.language), c.expected) << c.language;
}

TEST(SpeechOptions, SpeakArgv)
{
    EXPECT_EQ(speak_argv("hello", std::nullopt, 1.0f), (Argv {"spd-say", "-r", "0", "--", "hello"}));
    EXPECT_EQ(speak_argv("-C now", "fa-IR", 1.5f), (Argv {"spd-say", "-r", "50", "-l", "fa", "--", "-C now"}));
    // A language that is given but cut to nothing still yields -l with an empty argument;
    // std::nullopt, as in the first case, leaves -l out.
    EXPECT_EQ(speak_argv(" x ", "-IR", 0.0f), (Argv {"spd-say", "-r", "-90", "-l", "", "--", " x "}));
}

} // namespace
} // namespace velmo::commands
