// The URL-pattern matcher against the web platform's own test data
// (data/urlpatterntestdata.json).
//
// The matcher takes one constructor string with no base URL and no options,
// and matches URLs, so the cases inside that form are the ones it claims;
// the rest (component dictionaries, base URLs, ignoreCase, dictionary
// inputs) are left out when the data is loaded, counted by reason in
// kOutsideTheForm. Inside the form, a pattern the standard refuses must be
// refused; a valid one must match every input as the data says, unless it
// is one of kRefusedAsUnsupported, which must be refused as "not supported".
// A new copy of the data or a change of the matcher that moves a case from
// one verdict to another fails here, until these two tables say so. The
// standard's own reading is used, without the completions of permission
// rules, which the other pattern tests cover.

#include "url/URLParser.h"
#include "url/URLPattern.h"
#include "WebPlatformData.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace velmo::url {
namespace {

using testing_data::printable;

using testing_data::Case;

// Why cases lie outside what the matcher takes, and how many of the data's
// cases each leaves out.
const std::map<std::string, std::size_t> kOutsideTheForm = {
    {"a component dictionary", 286},
    {"a base URL or options", 16},
    {"a dictionary input", 2},
};

// The valid patterns of the data that the matcher refuses as not supported:
// regular-expression groups, which nothing here needs.
const std::set<std::string> kRefusedAsUnsupported = {
    R"(https://example.com/(bar)\?foo)",   R"(https://example.com/(bar)?foo)",      R"(https://(sub.)?example.com/foo)",
    R"(https://(sub.)?example(.com/)foo)", R"(https://(sub(?:.))?example.com/foo)",
};

// Why a case lies outside the form, or nothing.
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

struct PatternData {
    std::vector<Case> inside;                   // numbered as in the file
    std::map<std::string, std::size_t> outside; // cases left out, by reason
};

const PatternData& pattern_data()
{
    static const PatternData data = [] {
        PatternData loaded;
        for (auto& c : testing_data::load_cases("urlpatterntestdata.json")) {
            if (auto why = outside_the_form(c.data))
                ++loaded.outside[*why];
            else
                loaded.inside.push_back(std::move(c));
        }
        return loaded;
    }();
    return data;
}

bool valid_by_the_standard(const nlohmann::json& data)
{
    return data.value("expected_obj", nlohmann::json()) != "error";
}

TEST(URLPatternTestDataFile, LeavesOutWhatTheTablesSay)
{
    EXPECT_EQ(pattern_data().outside, kOutsideTheForm);
    // Every pattern pinned as refused is a valid pattern of the data, so
    // that the list cannot outlive the cases it stands for.
    std::set<std::string> valid;
    for (const auto& c : pattern_data().inside) {
        if (valid_by_the_standard(c.data))
            valid.insert(c.data["pattern"][0].get<std::string>());
    }
    for (const auto& text : kRefusedAsUnsupported)
        EXPECT_TRUE(valid.contains(text)) << "not a valid pattern of the data: " << printable(text);
}

class URLPatternTestData : public testing::TestWithParam<Case> {};

TEST_P(URLPatternTestData, MatchesAsTheStandardSaysOrIsRefusedAsListed)
{
    const auto& data = GetParam().data;
    const std::string text = data["pattern"][0];
    SCOPED_TRACE("pattern: " + printable(text));

    auto pattern = URLPattern::from_constructor_string(text, URLPattern::Completions::None);
    if (!valid_by_the_standard(data)) {
        EXPECT_FALSE(pattern.ok()) << "the standard refuses this pattern";
        return;
    }
    if (kRefusedAsUnsupported.contains(text)) {
        ASSERT_FALSE(pattern.ok()) << "now accepted: take it out of kRefusedAsUnsupported";
        EXPECT_NE(pattern.error().find("not supported"), std::string::npos) << pattern.error();
        return;
    }
    ASSERT_TRUE(pattern.ok()) << "a valid pattern refused: " << pattern.error();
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

INSTANTIATE_TEST_SUITE_P(WebPlatform, URLPatternTestData, testing::ValuesIn(pattern_data().inside),
                         [](const testing::TestParamInfo<Case>& test) {
                             return "case" + std::to_string(test.param.index);
                         });

} // namespace
} // namespace velmo::url
