// The URL-pattern matcher against the web platform's own test data
// (data/urlpatterntestdata.json).
//
// The matcher takes one constructor string with no base URL and no options,
// and matches URLs, so the cases inside that form are the ones it claims;
// the rest (component dictionaries, base URLs, ignoreCase, dictionary
// inputs) are skipped as not expressible. Inside the form, a pattern the
// standard refuses must be refused; a valid one must either match every
// input as the data says, or be refused as not supported, never accepted and
// then mis-matched. The standard's own reading is used, without the
// completions of permission rules, which the other pattern tests cover.

#include "url/URLParser.h"
#include "url/URLPattern.h"
#include "WebPlatformData.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace velmo::url {
namespace {

using testing_data::printable;

using testing_data::Case;

// Why a case lies outside what the matcher takes, or nothing.
std::optional<std::string> outside_the_form(const nlohmann::json& data)
{
    const auto& pattern = data["pattern"];
    if (pattern.size() != 1 || !pattern[0].is_string())
        return pattern.size() == 1 ? "a component dictionary" : "a base URL or options";
    if (data.contains("inputs")) {
        for (const auto& input : data["inputs"]) {
            if (!input.is_string())
                return "a dictionary input";
        }
    }
    return std::nullopt;
}

class URLPatternTestData : public testing::TestWithParam<Case> {};

TEST_P(URLPatternTestData, MatchesAsTheStandardSaysOrIsRefused)
{
    const auto& data = GetParam().data;
    if (auto why = outside_the_form(data))
        GTEST_SKIP() << "outside the constructor-string form: " << *why;
    const std::string text = data["pattern"][0];
    SCOPED_TRACE("pattern: " + printable(text));

    auto pattern = URLPattern::from_constructor_string(text, URLPattern::Completions::None);
    if (data.value("expected_obj", nlohmann::json()) == "error") {
        EXPECT_FALSE(pattern.ok()) << "the standard refuses this pattern";
        return;
    }
    if (!pattern) {
        // A valid pattern the matcher cannot follow must say so.
        EXPECT_NE(pattern.error().find("not supported"), std::string::npos) << pattern.error();
        GTEST_SKIP() << "refused: " << pattern.error();
    }
    if (!data.contains("inputs"))
        return;

    const auto& inputs = data["inputs"];
    const std::string address = inputs[0];
    SCOPED_TRACE("input: " + printable(address));
    std::optional<URL> base;
    if (inputs.size() > 1) {
        auto parsed = parse(inputs[1].get<std::string>());
        ASSERT_TRUE(parsed.ok());
        base = std::move(*parsed);
    }
    // An input that does not parse matches nothing.
    auto url = parse(address, base ? &*base : nullptr);
    const bool expected = !data["expected_match"].is_null();
    EXPECT_EQ(url.ok() && pattern->matches(*url), expected);
}

INSTANTIATE_TEST_SUITE_P(WebPlatform, URLPatternTestData, testing::ValuesIn(testing_data::load_cases("urlpatterntestdata.json")),
                         [](const testing::TestParamInfo<Case>& test) { return "case" + std::to_string(test.param.index); });

} // namespace
} // namespace velmo::url
