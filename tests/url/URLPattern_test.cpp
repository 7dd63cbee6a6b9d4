#include "url/URLParser.h"
#include "url/URLPattern.h"

#include <gtest/gtest.h>

#include <string>

namespace velmo::url {
namespace {

URLPattern pattern(const std::string& text)
{
    auto built = URLPattern::from_constructor_string(text);
    if (!built)
        ADD_FAILURE() << text << ": " << built.error();
    return std::move(built).value();
}

// Whether `address` (parsed as a browser would) matches `text`.
bool matches(const std::string& text, const std::string& address)
{
    auto url = parse(address);
    if (!url) {
        ADD_FAILURE() << address << " does not parse: " << describe(url.error());
        return false;
    }
    return pattern(text).matches(*url);
}

// The two patterns that decide which remote pages may call native commands.
struct TrustedCase {
    const char* address;
    bool app_host;      // "https://app.velmo.example"
    bool any_subdomain; // "https://*.velmo.example"
};

std::ostream& operator<<(std::ostream& out, const TrustedCase& c)
{
    return out << c.address;
}

class TrustedPatterns : public testing::TestWithParam<TrustedCase> {};

TEST_P(TrustedPatterns, DecideByAddress)
{
    const auto& c = GetParam();
    EXPECT_EQ(matches("https://app.velmo.example", c.address), c.app_host) << c.address;
    EXPECT_EQ(matches("https://*.velmo.example", c.address), c.any_subdomain) << c.address;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(URLPattern, TrustedPatterns, testing::Values(
    // Scheme, host and port decide; path, query and fragment never do.
    TrustedCase {"https://app.velmo.example", true, true},
    TrustedCase {"https://app.velmo.example:443/", true, true},
    TrustedCase {"https://app.velmo.example/app/raviv-utilities?standalone=1#top", true, true},
    TrustedCase {"https://app.velmo.example:8443/", false, false},
    TrustedCase {"https://app.velmo.example:80/", false, false},
    TrustedCase {"http://app.velmo.example/", false, false},
    TrustedCase {"wss://app.velmo.example/", false, false},
    // Credentials match anything, but "host@" in front of another host is
    // only a user name.
    TrustedCase {"https://user:pw@app.velmo.example/", true, true},
    TrustedCase {"https://app.velmo.example@evil.test/", false, false},
    // Look-alike hosts.
    TrustedCase {"https://app.velmo.example.evil.test/", false, false},
    TrustedCase {"https://velmo.example.evil.test/", false, false},
    TrustedCase {"https://evilvelmo.example/", false, false},
    TrustedCase {"https://xvelmo.example/", false, false},
    TrustedCase {"https://app.velmo.example./", false, false},
    TrustedCase {"https://a.velmo.example./", false, false},
    // The wildcard needs a label in front of the domain, and takes several.
    TrustedCase {"https://velmo.example/", false, false},
    TrustedCase {"https://a.b.velmo.example/x", false, true},
    // The parser's canonical host is what gets compared.
    TrustedCase {"https://APP.VELMO.EXAMPLE/", true, true},
    TrustedCase {"https://%61pp.velmo%2Eexample/", true, true},
    // International look-alikes, read with UTS #46 as the engine reads them
    // (WebKitGTK 2.50 gives the same host for each, and refuses the same
    // ones below): what maps to the trusted host is the trusted host, as
    // the page's own address says; a different letter is a different host.
    TrustedCase {"https://\xEF\xBD\x81\xEF\xBD\x90\xEF\xBD\x90.velmo.example/", true, true},   // full-width "app"
    TrustedCase {"https://\xEF\xBC\xA1\xEF\xBC\xB0\xEF\xBC\xB0.velmo.example/", true, true},   // full-width "APP"
    TrustedCase {"https://ap\xC2\xADp.velmo.example/", true, true},                         // soft hyphen
    TrustedCase {"https://app\xE2\x80\x8B.velmo.example/", true, true},                    // zero-width space
    TrustedCase {"https://app\xE3\x80\x82velmo\xE3\x80\x82" "example/", true, true},       // ideographic full stops
    TrustedCase {"https://app.velmo.example\xEF\xBC\x8E/", false, false},                  // full-width trailing stop
    TrustedCase {"https://x.\xEF\xBD\x96\xEF\xBD\x85\xEF\xBD\x8C\xEF\xBD\x8D\xEF\xBD\x8F.example/", false, true}, // full-width domain
    TrustedCase {"https://\xD0\xB0pp.velmo.example/", false, true},                         // Cyrillic "a": xn--pp-6kc
    TrustedCase {"https://velmo\xC2\xAD.example/", false, false},                          // the bare domain again
    // A soft hyphen alone leaves an empty label, which UTS #46 lets through
    // (no DNS length check): ".velmo.example", which the standard's "*"
    // (it matches the empty text) takes as a sub-domain. No name server can
    // answer for an empty label, so no page can load there.
    TrustedCase {"https://\xC2\xAD.velmo.example/", false, true}));
// clang-format on

// Hosts that the engine's UTS #46 refuses do not parse at all, so no page can
// be at them and no pattern is ever asked about them.
TEST(URLPattern, LookAlikesTheEngineRefusesAreNoAddress)
{
    for (const char* address : {
             "https://app\xE3\x80\x80.velmo.example/", // ideographic space: a space once mapped
             "https://app.velmo.example\xE3\x80\x80/",
             "https://xn--pokxncvks.velmo.example/", // invalid xn-- label under the product domain
             "https://a.b.xn--pokxncvks.velmo.example/",
             "https://xn--app.velmo.example/",
             "https://app\xE2\x80\x8D.velmo.example/", // zero-width joiner out of context
             "https://\xC2\xAD/",
         }) {
        auto url = parse(address);
        EXPECT_FALSE(url.ok()) << address << " parsed as " << url->href();
    }
}

struct MatchCase {
    const char* pattern;
    const char* address;
    bool expected;
};

std::ostream& operator<<(std::ostream& out, const MatchCase& c)
{
    return out << c.pattern << " vs " << c.address;
}

class PatternMatches : public testing::TestWithParam<MatchCase> {};

TEST_P(PatternMatches, Address)
{
    const auto& c = GetParam();
    EXPECT_EQ(matches(c.pattern, c.address), c.expected) << c.pattern << " vs " << c.address;
}

// What a pattern text leaves out or leaves empty matches anything, except a
// port next to a host, which means the default port.
// clang-format off
INSTANTIATE_TEST_SUITE_P(Completions, PatternMatches, testing::Values(
    MatchCase {"https://app.velmo.example/", "https://app.velmo.example/x/y", true},
    MatchCase {"https://app.velmo.example/?#", "https://app.velmo.example/x?q=1#f", true},
    MatchCase {"https://app.velmo.example?q", "https://app.velmo.example/x?q", true},
    MatchCase {"https://app.velmo.example/app", "https://app.velmo.example/app", true},
    MatchCase {"https://app.velmo.example/app", "https://app.velmo.example/app/x", false},
    MatchCase {"https://app.velmo.example/?standalone=1", "https://app.velmo.example/x?standalone=1", true},
    MatchCase {"https://app.velmo.example/?standalone=1", "https://app.velmo.example/x?standalone=0", false},
    MatchCase {"https://app.velmo.example/#top", "https://app.velmo.example/", false},
    MatchCase {"https://app.velmo.example:443", "https://app.velmo.example/", true},
    MatchCase {"https://app.velmo.example:0443", "https://app.velmo.example:443/", true},
    MatchCase {"https://app.velmo.example:8443", "https://app.velmo.example:8443/", true},
    MatchCase {"https://app.velmo.example:8443", "https://app.velmo.example/", false},
    // In a pattern ":p" is a group; an escaped ":" separates the password.
    MatchCase {"https://u\\:p@app.velmo.example", "https://u:p@app.velmo.example/", true},
    MatchCase {"https://u\\:p@app.velmo.example", "https://app.velmo.example/", false},
    MatchCase {"file:///usr/share/*", "file:///usr/share/doc", true}));
// clang-format on

// clang-format off
INSTANTIATE_TEST_SUITE_P(Syntax, PatternMatches, testing::Values(
    // Fixed text is canonicalised like the address it is compared with.
    MatchCase {"HTTPS://App.Velmo.Example", "https://app.velmo.example/", true},
    MatchCase {"https://app.velmo.example/a b", "https://app.velmo.example/a%20b", true},
    MatchCase {"https://app.velmo.example/a/../b", "https://app.velmo.example/b", true},
    MatchCase {"https://[\\:\\:1]", "https://[0:0::1]/", true},
    MatchCase {"https://[\\:\\:1]", "https://[::2]/", false},
    // A named group is one label in a host, one segment in a path.
    MatchCase {"https://:sub.velmo.example", "https://a.velmo.example/", true},
    MatchCase {"https://:sub.velmo.example", "https://a.b.velmo.example/", false},
    MatchCase {"https://:sub.velmo.example", "https://velmo.example/", false},
    MatchCase {"https://h.test/users/:id", "https://h.test/users/42", true},
    MatchCase {"https://h.test/users/:id", "https://h.test/users/42/x", false},
    MatchCase {"https://h.test/users/:id", "https://h.test/users/", false},
    MatchCase {"https://h.test/users/([^\\/]+?)", "https://h.test/users/42", true},
    // "*" spans segments; fixed text after it is found wherever it fits.
    MatchCase {"https://h.test/*/end", "https://h.test/a/b/end", true},
    MatchCase {"https://h.test/*/end", "https://h.test/a/b/ending", false},
    MatchCase {"https://h.test/*.js", "https://h.test/a.json/b.js", true},
    // Escapes make pattern syntax literal.
    MatchCase {"https://h.test/a\\*b", "https://h.test/a*b", true},
    MatchCase {"https://h.test/a\\*b", "https://h.test/axb", false},
    MatchCase {"https://h.test/a\\:b", "https://h.test/a:b", true},
    // Optional parts and groups.
    MatchCase {"https://h.test/docs{/:page}?", "https://h.test/docs", true},
    MatchCase {"https://h.test/docs{/:page}?", "https://h.test/docs/intro", true},
    MatchCase {"https://h.test/docs{/:page}?", "https://h.test/docs/a/b", false},
    MatchCase {"https://h.test/books/:id?", "https://h.test/books", true},
    MatchCase {"https://h.test/books/:id?", "https://h.test/books/7", true},
    MatchCase {"http{s}?://h.test", "http://h.test/", true},
    MatchCase {"http{s}?://h.test", "https://h.test/", true},
    MatchCase {"http{s}?://h.test", "ftp://h.test/", false}));
// clang-format on

TEST(URLPattern, RefusesWhatItCannotMatchFaithfully)
{
    for (const char* text : {
             "app.velmo.example",                   // no scheme, and no base to take one from
             "https://app.velmo.example/(\\d+)",    // regular-expression group
             "https://app.velmo.example/:id+",      // repeating modifier
             "https://app.velmo.example/*/**",      // repeating modifier on a wildcard
             "https://app.velmo.example/{a",        // unclosed group
             "https://app.velmo.example/a\\",       // escape of nothing
             "https://:a.:a.example",               // duplicate group name
             "https://app.velmo.example:99999",     // port out of range
             "https://app.velmo.example:-1",        // port not a number
             "https://[::1]",                       // unescaped ":" in an IPv6 host starts a group
             "https://exa mple.test",               // forbidden host code point
             "https://xn--pokxncvks.velmo.example", // a label that UTS #46 refuses
             "https://app.velmo.example:8o",        // a port with text after its digits
             "1https://app.velmo.example",          // bad scheme
         }) {
        auto built = URLPattern::from_constructor_string(text);
        ASSERT_FALSE(built.ok()) << text;
        EXPECT_NE(built.error().find(text), std::string::npos) << built.error();
    }
}

// Fixed path text after a wildcard is canonicalised on its own; a ".." may
// consume all of it (found by fuzzing: this used to throw).
// clang-format off
INSTANTIATE_TEST_SUITE_P(RelativePathText, PatternMatches, testing::Values(
    MatchCase {"https://h.test/*x/..", "https://h.test/anything", true},
    MatchCase {"https://h.test/*x/../*", "https://h.test/a/b", true}));
// clang-format on

} // namespace
} // namespace velmo::url
