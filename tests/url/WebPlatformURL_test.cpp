// The URL parser against the web platform's own test data
// (data/urltestdata.json): every case is parsed with its base and compared,
// failure or component by component, as a browser's URL object shows it.

#include "url/URLParser.h"
#include "WebPlatformData.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace velmo::url {
namespace {

using testing_data::printable;

using testing_data::Case;

// The components as the URL API's getters return them.
std::string protocol(const URL& url)
{
    return url.scheme + ":";
}
std::string host(const URL& url)
{
    return url.port ? url.hostname() + ":" + url.port_string() : url.hostname();
}
std::string search(const URL& url)
{
    return url.query && !url.query->empty() ? "?" + *url.query : "";
}
std::string hash(const URL& url)
{
    return url.fragment && !url.fragment->empty() ? "#" + *url.fragment : "";
}

class URLTestData : public testing::TestWithParam<Case> {};

TEST_P(URLTestData, ParsesAsBrowsersDo)
{
    const auto& data = GetParam().data;
    const std::string input = data["input"];
    SCOPED_TRACE("input: " + printable(input)
                 + (data["base"].is_null() ? "" : " base: " + printable(data["base"].get<std::string>())));
    const bool failure = data.value("failure", false);

    std::optional<URL> base;
    if (!data["base"].is_null()) {
        auto parsed = parse(data["base"].get<std::string>());
        // A base that does not parse makes the case a failure.
        if (!parsed) {
            EXPECT_TRUE(failure) << "the base does not parse: " << describe(parsed.error());
            return;
        }
        base = std::move(*parsed);
    }
    auto url = parse(input, base ? &*base : nullptr);
    if (failure) {
        EXPECT_FALSE(url.ok()) << "parsed as " << printable(url->href());
        return;
    }
    ASSERT_TRUE(url.ok()) << "failed: " << describe(url.error());
    // "searchParams" would need URLSearchParams, which nothing here uses;
    // every other key is compared.
    EXPECT_EQ(url->href(), data["href"].get<std::string>());
    EXPECT_EQ(protocol(*url), data["protocol"].get<std::string>());
    EXPECT_EQ(url->username, data["username"].get<std::string>());
    EXPECT_EQ(url->password, data["password"].get<std::string>());
    EXPECT_EQ(host(*url), data["host"].get<std::string>());
    EXPECT_EQ(url->hostname(), data["hostname"].get<std::string>());
    EXPECT_EQ(url->port_string(), data["port"].get<std::string>());
    EXPECT_EQ(url->pathname(), data["pathname"].get<std::string>());
    EXPECT_EQ(search(*url), data["search"].get<std::string>());
    EXPECT_EQ(hash(*url), data["hash"].get<std::string>());
    if (data.contains("origin")) {
        EXPECT_EQ(url->origin().serialize(), data["origin"].get<std::string>());
    }
}

INSTANTIATE_TEST_SUITE_P(WebPlatform, URLTestData, testing::ValuesIn(testing_data::load_cases("urltestdata.json")),
                         [](const testing::TestParamInfo<Case>& test) {
                             return "case" + std::to_string(test.param.index);
                         });

} // namespace
} // namespace velmo::url
