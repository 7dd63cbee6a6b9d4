#include "api/JsonParser.h"

#include <gtest/gtest.h>

#include <string>

namespace velmo::api {
namespace {

// The payload parser must give exactly what the general parser gives: the
// argument decoding tells numbers apart by kind.
void expect_same_as_general_parser(const std::string& text)
{
    auto general = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
    auto fast = parse_json_payload(text);
    if (general.is_discarded()) {
        EXPECT_FALSE(fast.has_value()) << text;
        return;
    }
    ASSERT_TRUE(fast.has_value()) << text;
    EXPECT_EQ(*fast, general) << text;
    EXPECT_EQ(fast->type(), general.type()) << text;
    if (general.is_object()) {
        for (auto& [key, value] : general.items())
            EXPECT_EQ((*fast)[key].type(), value.type()) << text << " at " << key;
    }
}

TEST(JsonParser, AgreesWithTheGeneralParser)
{
    const std::string cases[] = {
        R"({})",
        R"([])",
        R"({"text":"hello","lang":"fa-IR","rate":1.065})",
        R"({"total":1024})",
        R"({"total":-1})",
        R"({"total":1024.5})",
        R"({"total":1e3})",
        R"({"total":2.0})",
        R"({"total":18446744073709551615})",
        R"({"total":-9223372036854775808})",
        R"({"total":-1e19})",
        R"({"total":-10000000000000000000.0})",
        R"({"total":1E+20})",
        R"({"total":-0})",
        R"({"rate":1e400})",
        R"({"rate":-1e-400})",
        R"(0)",
        R"(-)",
        R"(01)",
        R"(1.)",
        R"(.5)",
        R"(1e)",
        R"(+1)",
        R"({"a":1,"a":2})",
        R"({"a":[1,{"b":null}],"c":true,"d":false})",
        R"("\u00e9\ud83d\ude00\n\t\"\\\/\b\f\r")",
        R"("\u0000")",
        R"("\x")",
        "\"tab\tinside\"",
        "\"\xC3\xA9\"",
        "\"\xFF\"",
        "\"\xC0\xAF\"",
        "\"\xED\xA0\x80\"",
        "\"\xF4\x90\x80\x80\"",
        " \n\t{ \"a\" : 1 } \r\n",
        "\xEF\xBB\xBF{}",
        "{} x",
        "{\"a\"}",
        "{\"a\":}",
        "{\"a\":1,}",
        "[1,]",
        "[,1]",
        "",
        " ",
        "nul",
        "truex",
        "\"unterminated",
        "{\"a\":1",
        "[[[]]]",
    };
    for (const auto& text : cases)
        expect_same_as_general_parser(text);
}

TEST(JsonParser, ReadsHalfASurrogatePairAsTheReplacementCharacter)
{
    struct Case {
        const char* text;
        const char* value;
    };
    const Case cases[] = {
        // clang-format off
        {R"("\ud800")", "\xEF\xBF\xBD"},
        {R"("\udc00")", "\xEF\xBF\xBD"},
        {R"("a\ud83d")", "a\xEF\xBF\xBD"},        // an emoji cut in half at the end
        {R"("\ud800\u0041")", "\xEF\xBF\xBD" "A"},
        {R"("\ud800\ud83d\ude00")", "\xEF\xBF\xBD\xF0\x9F\x98\x80"}, // a half, then a whole pair
        {R"("\ude00\ud83d")", "\xEF\xBF\xBD\xEF\xBF\xBD"},      // the halves in the wrong order
        {R"("\ud83d\\ude00")", "\xEF\xBF\xBD\\ude00"},           // an escaped backslash is no escape
        // clang-format on
    };
    for (const auto& c : cases) {
        auto value = parse_json_payload(c.text);
        ASSERT_TRUE(value.has_value()) << c.text;
        EXPECT_EQ(value->get<std::string>(), c.value) << c.text;
    }
    EXPECT_FALSE(parse_json_payload(R"("\ud800\u12")").has_value()); // a broken escape still fails
}

TEST(JsonParser, ReadsLongStringsWhole)
{
    std::string data(3 * 1024 * 1024 + 5, 'Q');
    for (std::size_t i = 0; i < data.size(); i += 77)
        data[i] = "ABCxyz019+/="[i % 12];
    auto fast = parse_json_payload("{\"data\":\"" + data + "\"}");
    ASSERT_TRUE(fast.has_value());
    EXPECT_EQ((*fast)["data"].get_ref<const std::string&>(), data);

    // A special byte in the middle of a word, at each position.
    for (std::size_t at = 0; at < 16; ++at) {
        std::string text = "\"" + std::string(24, 'a') + "\"";
        text[1 + at] = '\\';
        text.insert(2 + at, "n");
        expect_same_as_general_parser(text);
        std::string raw = "\"" + std::string(24, 'a') + "\"";
        raw[1 + at] = '\x01';
        expect_same_as_general_parser(raw);
    }
}

// What the general parser makes a float of: the text says integer.
TEST(JsonParser, KeepsIntegersPastThe64BitRangeAsWritten)
{
    const char* cases[] = {
        "-9223372036854775809", // one below the least signed 64-bit integer
        "-10000000000000000000",
        "18446744073709551616", // one past the largest unsigned one
        "-123456789012345678901234567890",
    };
    for (const char* text : cases) {
        auto value = parse_json_payload(std::string("{\"total\":") + text + "}");
        ASSERT_TRUE(value.has_value()) << text;
        const nlohmann::json& total = (*value)["total"];
        ASSERT_TRUE(is_long_integer(total)) << text;
        EXPECT_EQ(long_integer_text(total), text);
        EXPECT_EQ(long_integer_value(total), nlohmann::json::parse(text).get<double>()) << text;
        EXPECT_EQ(oddity_of(*value), PayloadOddity::LongIntegers) << text;
        EXPECT_EQ(with_long_integers_as_floats(*value), nlohmann::json::parse(std::string("{\"total\":") + text + "}"))
            << text;
    }
}

std::string nested(std::size_t depth, std::string_view inner = "")
{
    std::string text;
    for (std::size_t i = 0; i < depth; ++i)
        text += i % 2 ? "[" : "{\"k\":";
    text += inner.empty() ? "1" : inner;
    for (std::size_t i = depth; i-- > 0;)
        text += i % 2 ? "]" : "}";
    return text;
}

// Deeper than it keeps, a container is checked and skipped: the keys around
// it still read, and the parser's own stack does not grow with the depth
// (a million levels would overflow it otherwise).
TEST(JsonParser, SkipsWhatIsNestedTooDeepAndReadsTheRest)
{
    const std::string deep_ok = std::string(kMaxJsonDepth, '[') + std::string(kMaxJsonDepth, ']');
    auto kept = parse_json_payload(deep_ok);
    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(*kept, nlohmann::json::parse(deep_ok));
    EXPECT_EQ(oddity_of(*kept), PayloadOddity::None);

    for (const std::size_t depth : {std::size_t(kMaxJsonDepth), std::size_t(1000000)}) {
        const std::string text = R"({"text":"hi","voice":)" + nested(depth) + R"(,"rate":2})";
        auto value = parse_json_payload(text);
        ASSERT_TRUE(value.has_value()) << depth;
        EXPECT_EQ((*value)["text"], "hi") << depth;
        EXPECT_EQ((*value)["rate"], 2) << depth;
        EXPECT_EQ(oddity_of(*value), PayloadOddity::Skipped) << depth;
    }
    // The skipped part holds its place at the deepest level kept.
    const auto deepest = parse_json_payload(std::string(kMaxJsonDepth + 1, '[') + std::string(kMaxJsonDepth + 1, ']'));
    ASSERT_TRUE(deepest.has_value());
    const nlohmann::json* at = &*deepest;
    for (int level = 1; level < kMaxJsonDepth; ++level)
        at = &(*at)[0];
    ASSERT_EQ(at->size(), 1u);
    EXPECT_TRUE(is_skipped((*at)[0]));

    // Still JSON, every byte of it: a skipped part that is not fails the text.
    const std::string broken[] = {
        nested(600, "1,"),
        nested(600, "[1}"),
        nested(600, "{1:2}"),
        nested(600, R"({"a" 2})"),
        nested(600, R"({"a":2,})"),
        nested(600, R"("\x")"),
        nested(600, "\"\xff\""),
        nested(600, "tru"),
        nested(600, "01"),
        std::string(100000, '['),
        std::string(100000, '[') + std::string(99999, ']'),
        std::string(1000, '[') + std::string(1001, ']'),
    };
    for (const auto& text : broken)
        EXPECT_FALSE(parse_json_payload(text).has_value()) << text.substr(text.size() / 2 - 20, 40);
    const std::string fine[] = {
        nested(600, R"({"a":[1,-2.5e3,"x\u00e9",true,false,null,{}],"b":[]})"),
        nested(600, " [ ] "),
        nested(600, R"(-10000000000000000000)"),
    };
    for (const auto& text : fine)
        EXPECT_TRUE(parse_json_payload(text).has_value()) << text.substr(text.size() / 2 - 20, 40);
}

} // namespace
} // namespace velmo::api
