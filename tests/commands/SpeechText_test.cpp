#include "commands/speech/SpeechText.h"

#include <gtest/gtest.h>

#include <string>

namespace velmo::commands {
namespace {

std::string repeat(std::string_view piece, std::size_t times)
{
    std::string text;
    for (std::size_t i = 0; i < times; ++i)
        text += piece;
    return text;
}

TEST(SpeechText, CutsAtCodePointsNotBytes)
{
    const std::string face = "\U0001F600"; // four bytes, one code point
    const std::string alef = "\u0627";     // two bytes
    const struct {
        const char* name;
        std::string text;
        std::string expected;
    } cases[] = {
        {"empty", "", ""},
        {"short text is kept", "hello", "hello"},
        {"exactly 400", repeat("a", 400), repeat("a", 400)},
        {"401 ascii", repeat("a", 401), repeat("a", 400)},
        {"outside the BMP counts once", repeat(face, 401), repeat(face, 400)},
        {"mixed widths", repeat(alef, 399) + face + "tail", repeat(alef, 399) + face},
        {"last kept character is whole", repeat("a", 399) + alef + alef, repeat("a", 399) + alef},
    };
    for (const auto& c : cases)
        EXPECT_EQ(first_code_points(c.text, longest_spoken_text), c.expected) << c.name;
}

TEST(SpeechText, BlankMeansUnicodeWhiteSpaceOnly)
{
    const struct {
        const char* text;
        bool blank;
    } cases[] = {
        {"", true},
        {" \t\n\v\f\r", true},
        {"\u0085\u00A0\u1680\u2000\u2005\u200A\u2028\u2029\u202F\u205F\u3000", true},
        {" a ", false},
        {"\u200B", false},   // zero width space has no White_Space
        {"\u180E", false},   // lost White_Space in Unicode 6.3
        {"\uFEFF", false},   // byte order mark
        {"\x1C\x1D", false}, // separators that some isspace() tables include
        {"\xC2", false},     // truncated sequence
        {" \x85", false},    // a lone continuation byte, not U+0085
        {"\xC0\xA0", false}, // overlong space
        {"\xE2\x80", false}, // cut short U+2000
    };
    for (const auto& c : cases)
        EXPECT_EQ(is_blank(c.text), c.blank) << '"' << c.text << '"';
}

} // namespace
} // namespace velmo::commands
