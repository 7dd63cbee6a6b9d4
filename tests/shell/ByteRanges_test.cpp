#include "shell/engine/ByteRanges.h"

#include <gtest/gtest.h>

#include <string>

namespace velmo::shell {
namespace {

using Kind = RangeAnswer::Kind;

RangeAnswer part(std::uint64_t first, std::uint64_t length)
{
    return {Kind::part, {first, length}};
}

constexpr RangeAnswer kWhole {Kind::whole, {}};
constexpr RangeAnswer kUnsatisfiable {Kind::unsatisfiable, {}};

TEST(ByteRanges, OneRangeIsAnsweredAsAWebServerAnswersIt)
{
    struct Case {
        std::string header;
        std::uint64_t size;
        RangeAnswer expected;
    };
    const std::string huge = "99999999999999999999999";
    const Case cases[] = {
        {"bytes=0-4", 23, part(0, 5)},
        {"bytes=5-", 23, part(5, 18)},
        {"bytes=22-22", 23, part(22, 1)},
        {"bytes=-3", 23, part(20, 3)},
        // What reaches past the end is cut at it.
        {"bytes=20-100", 23, part(20, 3)},
        {"bytes=-100", 23, part(0, 23)},
        {"bytes=0-" + huge, 23, part(0, 23)},
        {"bytes=-" + huge, 23, part(0, 23)},
        // What begins at or after the end, or is empty, cannot be served.
        {"bytes=23-", 23, kUnsatisfiable},
        {"bytes=999-1000", 23, kUnsatisfiable},
        {"bytes=" + huge + "-", 23, kUnsatisfiable},
        {"bytes=-0", 23, kUnsatisfiable},
        {"bytes=0-", 0, kUnsatisfiable},
        {"bytes=-1", 0, kUnsatisfiable},
        // The unit's case and the white space around the range do not matter.
        {"BYTES=0-0", 23, part(0, 1)},
        {" bytes= 0-4\t", 23, part(0, 5)},
        // Anything else leaves the whole file: several ranges, another unit,
        // a header that is not well formed.
        {"bytes=0-4,6-8", 23, kWhole},
        {"bytes=0-4,", 23, kWhole},
        {"items=0-4", 23, kWhole},
        {"bytes =0-4", 23, kWhole},
        {"bytes=5-4", 23, kWhole},
        {"bytes=0 - 4", 23, kWhole},
        {"bytes=+1-2", 23, kWhole},
        {"bytes=0x1-2", 23, kWhole},
        {"bytes=0-4x", 23, kWhole},
        {"bytes=-", 23, kWhole},
        {"bytes=", 23, kWhole},
        {"bytes", 23, kWhole},
        {"", 23, kWhole},
    };
    for (const auto& c : cases) {
        const auto answer = answer_range(c.header, c.size);
        EXPECT_EQ(answer, c.expected) << '"' << c.header << "\" of " << c.size << " bytes: kind "
                                      << static_cast<int>(answer.kind) << ", " << answer.range.first << "+"
                                      << answer.range.length;
    }
}

TEST(ByteRanges, ContentRangeNamesThePartOrTheSize)
{
    EXPECT_EQ(content_range(part(0, 5), 23), "bytes 0-4/23");
    EXPECT_EQ(content_range(part(22, 1), 23), "bytes 22-22/23");
    EXPECT_EQ(content_range(kUnsatisfiable, 23), "bytes */23");
}

} // namespace
} // namespace velmo::shell
