/*
 * Checks that path_text() leaves well-formed UTF-8 as it is and puts U+FFFD where bytes cannot be
 * decoded, with pairs of a path's bytes and the text due for them.
 */
#include "commands/PathText.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace velmo::commands {
namespace {

class PathTextTest : public ::testing::TestWithParam<std::pair<std::string, std::string>> {};

TEST_P(PathTextTest, ReplacesEachIllFormedSubsequenceOnce)
{
    EXPECT_EQ(path_text(GetParam().first), GetParam().second);
}

const std::string r = "\xEF\xBF\xBD"; // U+FFFD

// E2 82 starts a three-byte character and gets one mark for both bytes. After E0 only A0 to BF may
// follow, so E0 80 starts nothing, and E0, 80 and AF get a mark each.
INSTANTIATE_TEST_SUITE_P(
    Paths, PathTextTest,
    ::testing::Values(std::make_pair("/tmp/velmo-update/a.deb", "/tmp/velmo-update/a.deb"),
                      std::make_pair("/tmp/\xD8\xA2\xD8\xA8/\xF0\x9F\x98\x80", "/tmp/\xD8\xA2\xD8\xA8/\xF0\x9F\x98\x80"),
                      std::make_pair("/tmp/\xFF/a", "/tmp/" + r + "/a"),
                      std::make_pair("/\xE2\x82/", "/" + r + "/"),        // truncated: one for all
                      std::make_pair("/\xF0\x9F\x98", "/" + r),           // truncated at the end
                      std::make_pair("/\xC0\xAF", "/" + r + r),            // overlong: one each
                      std::make_pair("/\xE0\x80\xAF", "/" + r + r + r),
                      std::make_pair("/\xED\xA0\x80", "/" + r + r + r),    // surrogate
                      std::make_pair("/\xF4\x90\x80\x80", "/" + r + r + r + r), // above U+10FFFF
                      std::make_pair("/\x80\xBF", "/" + r + r)));          // stray continuations

} // namespace
} // namespace velmo::commands
