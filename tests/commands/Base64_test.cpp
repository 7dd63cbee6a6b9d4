#include "commands/update/Base64.h"

#include "UpdateTestSupport.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>

namespace velmo::commands {
namespace {

using velmo::testing::encode_base64;

struct DecodeCase {
    std::string text;
    std::optional<std::string> bytes; // nullopt: "bad base64"
};

void PrintTo(const DecodeCase& c, std::ostream* out)
{
    *out << ::testing::PrintToString(c.text);
}

class Base64Test : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(Base64Test, Decodes)
{
    const DecodeCase& c = GetParam();
    Result<std::string> decoded = decode_base64(c.text);
    if (c.bytes) {
        ASSERT_TRUE(decoded.ok()) << decoded.error();
        EXPECT_EQ(*decoded, *c.bytes);
    } else {
        ASSERT_FALSE(decoded.ok()) << ::testing::PrintToString(*decoded);
        EXPECT_EQ(decoded.error(), "bad base64");
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Texts, Base64Test,
    ::testing::Values(
        DecodeCase {"QUJD", "ABC"},
        DecodeCase {"QUJDRA", "ABCD"},
        DecodeCase {"QQ", "A"},
        DecodeCase {"Q", ""},
        DecodeCase {"", ""},
        DecodeCase {"+/+/", "\xfb\xff\xbf"},
        // the first "=" ends the data, whatever follows
        DecodeCase {"QQ==", "A"},
        DecodeCase {"QUJD\n=ignored!", "ABC"},
        DecodeCase {"QQ=QUJD", "A"},
        DecodeCase {"=QUJD", ""},
        // the four whitespace bytes are skipped anywhere, also inside a quantum
        DecodeCase {" Q\tU\rJ\nD ", "ABC"},
        DecodeCase {"QUJD\r\nQUJD", "ABCABC"},
        DecodeCase {" \t\r\n", ""},
        // everything else outside the alphabet fails, also after good quanta
        DecodeCase {"QU!D", std::nullopt},
        DecodeCase {"QUJDQUJD!", std::nullopt},
        DecodeCase {"QUJD\x0b", std::nullopt},
        DecodeCase {"QU\x0c" "D", std::nullopt},
        DecodeCase {std::string("QU\0D", 4), std::nullopt},
        DecodeCase {"QUJ\x80", std::nullopt},
        DecodeCase {"QUJD-_", std::nullopt},
        DecodeCase {"_w", std::nullopt}));
// clang-format on

// Long texts go through the four-at-a-time path; line breaks knock it out of
// step and it has to pick up again after them.
TEST(Base64LongTextTest, RoundTripsEveryTailLengthWithAndWithoutLineBreaks)
{
    std::mt19937 random(7);
    for (std::size_t size : {0u, 1u, 2u, 3u, 4u, 5u, 57u, 58u, 59u, 1000u, 4099u}) {
        std::string bytes(size, '\0');
        for (char& b : bytes)
            b = static_cast<char>(random());
        std::string text = encode_base64(bytes);

        std::string wrapped;
        for (std::size_t i = 0; i < text.size(); i += 75)
            wrapped += text.substr(i, 75) + "\r\n";

        for (const std::string& input : {text, wrapped}) {
            Result<std::string> decoded = decode_base64(input);
            ASSERT_TRUE(decoded.ok()) << size;
            EXPECT_EQ(*decoded, bytes) << size;
        }
    }
}

// Sixteen symbols at a time must still notice a stray byte or the end mark
// wherever it falls in a block.
TEST(Base64LongTextTest, StopsAtABadByteOrTheEndWhereverItFalls)
{
    std::string bytes(96, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 37 + 11);
    const std::string text = encode_base64(bytes); // 128 symbols, no padding
    for (std::size_t at = 0; at < 64; ++at) {
        std::string bad = text;
        bad[at] = '!';
        EXPECT_FALSE(decode_base64(bad).ok()) << at;

        std::string ended = text;
        ended[at] = '=';
        Result<std::string> prefix = decode_base64(ended);
        ASSERT_TRUE(prefix.ok()) << at;
        EXPECT_EQ(*prefix, *decode_base64(text.substr(0, at))) << at;
    }
}

} // namespace
} // namespace velmo::commands
