/*
 * Checks scrub_utf8, which puts U+FFFD in place of malformed bytes, and code_point_at, which
 * decodes one code point at an offset and tells how many bytes it spans. Both must agree on what
 * counts as one error: the longest run of bytes that could still begin a valid character, or else
 * a single byte.
 */
#include "base/Utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace velmo {
namespace {

// The first of the pair is the input, the second the scrubbed text expected.
class ScrubUtf8Test : public ::testing::TestWithParam<std::pair<std::string, std::string>> {};

TEST_P(ScrubUtf8Test, ReplacesEachMaximalSubpartOnce)
{
    EXPECT_EQ(scrub_utf8(GetParam().first), GetParam().second);
}

// Written once per error in the expected paths. E2 82 could begin a three-byte character, so the
// two bytes give one; in F4 90 80 80 the 90 cannot follow F4, so F4 is one error and each of the
// three stray bytes after it another.
const std::string r = "\xEF\xBF\xBD"; // U+FFFD

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Paths, ScrubUtf8Test,
    ::testing::Values(std::make_pair("/tmp/velmo-update/a.deb", "/tmp/velmo-update/a.deb"),
                      std::make_pair("/tmp/\xD8\xA2\xD8\xA8/\xF0\x9F\x98\x80", "/tmp/\xD8\xA2\xD8\xA8/\xF0\x9F\x98\x80"),
                      std::make_pair("/" + r + "/", "/" + r + "/"),        // U+FFFD itself is well-formed
                      std::make_pair("/tmp/\xFF/a", "/tmp/" + r + "/a"),
                      std::make_pair("/\xE2\x82/", "/" + r + "/"),        // truncated: one for all
                      std::make_pair("/\xF0\x9F\x98", "/" + r),           // truncated at the end
                      std::make_pair("/\xC0\xAF", "/" + r + r),            // overlong: one each
                      std::make_pair("/\xE0\x80\xAF", "/" + r + r + r),
                      std::make_pair("/\xED\xA0\x80", "/" + r + r + r),    // surrogate
                      std::make_pair("/\xF4\x90\x80\x80", "/" + r + r + r + r), // above U+10FFFF
                      std::make_pair("/\x80\xBF", "/" + r + r)));          // stray continuations
// clang-format on

TEST(Utf8, ReadsCodePointsOfEachWidth)
{
    // One literal below is split before its "A" because a hex escape takes in every hex digit that
    // follows.
    const struct {
        std::string bytes;
        char32_t code_point;
        // How far to step for the next read: after E2 82 it is 2, which lands on the "A".
        std::size_t length;
        // Tells a U+FFFD that was in the text from one that reports an error, as `code_point` is
        // the same for both.
        bool well_formed;
    } cases[] = {
        // clang-format off
        {"A", U'A', 1, true},
        {"\xC3\xA9", U'\u00E9', 2, true},
        {"\xE2\x80\x80", U'\u2000', 3, true},
        {"\xF0\x9F\x98\x80", U'\U0001F600', 4, true},
        {"\xF4\x8F\xBF\xBF", U'\U0010FFFF', 4, true},
        {"\xEF\xBF\xBD", kReplacementCharacter, 3, true}, // a literal U+FFFD is not an error
        {"\xE2\x82" "A", kReplacementCharacter, 2, false},
        {"\xC0\xA0", kReplacementCharacter, 1, false},
        // clang-format on
    };
    for (const auto& c : cases) {
        const CodePointAt read = code_point_at(c.bytes, 0);
        EXPECT_EQ(read.code_point, c.code_point) << c.bytes;
        EXPECT_EQ(read.length, c.length) << c.bytes;
        EXPECT_EQ(read.well_formed, c.well_formed) << c.bytes;
    }
}

} // namespace
} // namespace velmo
