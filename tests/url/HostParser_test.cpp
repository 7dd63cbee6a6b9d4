#include "url/HostParser.h"

#include <gtest/gtest.h>

#include <string>

namespace velmo::url {
namespace {

struct HostCase {
    const char* input;
    const char* serialized;
};

struct HostFailure {
    const char* input;
    ParseError error;
};

void expect_host(const HostCase& c, bool is_opaque)
{
    SCOPED_TRACE(std::string("host: ") + c.input);
    auto host = parse_host(c.input, is_opaque);
    ASSERT_TRUE(host.ok()) << describe(host.error());
    EXPECT_EQ(host->serialize(), c.serialized);
}

void expect_host_failure(const HostFailure& c, bool is_opaque)
{
    SCOPED_TRACE(std::string("host: ") + c.input);
    auto host = parse_host(c.input, is_opaque);
    ASSERT_FALSE(host.ok()) << host->serialize();
    EXPECT_EQ(host.error(), c.error);
}

TEST(HostParser, IPv4Forms)
{
    const HostCase cases[] = {
        {"127.0.0.1", "127.0.0.1"},
        {"0x7f.1", "127.0.0.1"},
        {"127.1", "127.0.0.1"},
        {"0177.0.0.1", "127.0.0.1"},
        {"2130706433", "127.0.0.1"},
        {"0x7F000001", "127.0.0.1"},
        {"1.65535", "1.0.255.255"},
        {"4294967295", "255.255.255.255"},
        {"1.2.3.4.", "1.2.3.4"},
        {"0x", "0.0.0.0"},
        {"00", "0.0.0.0"},
        // Not numbers, so domains.
        {"0xg", "0xg"},
        {"1.2.3.4..", "1.2.3.4.."},
        {"1.2.3.a", "1.2.3.a"},
    };
    for (const auto& c : cases)
        expect_host(c, false);

    // A domain whose last label is a number must be a valid address.
    const HostFailure failures[] = {
        {"1.2.3.4.5", ParseError::InvalidIPv4},  {"999999999999", ParseError::InvalidIPv4},
        {"4294967296", ParseError::InvalidIPv4}, {"0x100000000", ParseError::InvalidIPv4},
        {"1.2.3.256", ParseError::InvalidIPv4},  {"256.1.1", ParseError::InvalidIPv4},
        {"1.16777216", ParseError::InvalidIPv4}, {"08", ParseError::InvalidIPv4},
        {"09.1", ParseError::InvalidIPv4},       {"foo.09", ParseError::InvalidIPv4},
        {"a.0x", ParseError::InvalidIPv4},       {"1..2", ParseError::InvalidIPv4},
    };
    for (const auto& c : failures)
        expect_host_failure(c, false);
}

TEST(HostParser, IPv6Forms)
{
    const HostCase cases[] = {
        {"[::1]", "[::1]"},
        {"[::]", "[::]"},
        {"[1:2::3]", "[1:2::3]"},
        {"[ABCD:0001:02:003::]", "[abcd:1:2:3::]"},
        {"[1:2:3:4:5:6:7:8]", "[1:2:3:4:5:6:7:8]"},
        // The first longest run of zeros is compressed, never a single zero.
        {"[1:0:0:2:0:0:0:3]", "[1:0:0:2::3]"},
        {"[1:0:0:2:0:0:3:4]", "[1::2:0:0:3:4]"},
        {"[1:2:3:4:5:6:7::]", "[1:2:3:4:5:6:7:0]"},
        {"[::ffff:192.0.2.1]", "[::ffff:c000:201]"},
        {"[1:2:3:4:5:6:1.2.3.4]", "[1:2:3:4:5:6:102:304]"},
    };
    for (const auto& c : cases) {
        expect_host(c, false);
        expect_host(c, true);
    }

    const char* failures[] = {
        "[]",
        "[::1",
        "[1:2:3:4:5:6:7:8:9]",
        "[1:2:3:4:5:6:7]",
        "[1::2::3]",
        "[:1]",
        "[::1:]",
        "[12345::]",
        "[g::]",
        "[::1.2.3]",
        "[::1.2.3.4.5]",
        "[::1.2.3.04]",
        "[::1.2.3.256]",
        "[1:2:3:4:5:6:7:1.2.3.4]",
        "[::1%25eth0]",
    };
    for (const char* input : failures)
        expect_host_failure({input, ParseError::InvalidIPv6}, false);
}

TEST(HostParser, Domains)
{
    const HostCase cases[] = {
        // clang-format off
        {"%61pp.Velmo.EXAMPLE", "app.velmo.example"},
        {"a..b.", "a..b."},
        {"b\xC3\xBC" "cher.example", "xn--bcher-kva.example"},
        {"b%C3%BC" "cher.example", "xn--bcher-kva.example"},
        {"\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E.jp", "xn--wgv71a119e.jp"},
        // Ideographic and full-width full stops separate labels.
        {"app\xE3\x80\x82velmo\xEF\xBC\x8E" "example", "app.velmo.example"},
        // UTS #46 mapping: full-width letters fold to ASCII, soft hyphens and
        // zero-width code points vanish, "Ã" stays (non-transitional).
        {"\xEF\xBC\xA1pp.velmo.example", "app.velmo.example"},
        {"ap\xC2\xADp.velmo.example", "app.velmo.example"},
        {"GOO\xE2\x80\x8B\xE2\x81\xA0\xEF\xBB\xBFgoo.com", "googoo.com"},
        {"fa\xC3\x9F.de", "xn--fa-hia.de"},
        {"XN--BCHER-KVA.example", "xn--bcher-kva.example"},
        // No DNS length check, no hyphen rules.
        {"-a-.b--c.x", "-a-.b--c.x"},
        {"\xC3\xA9-.a", "xn----9fa.a"},
        // clang-format on
    };
    for (const auto& c : cases)
        expect_host(c, false);
    const std::string long_label = std::string(70, 'a') + ".\xC3\xA9";
    expect_host({long_label.c_str(), (std::string(70, 'a') + ".xn--9ca").c_str()}, false);

    const HostFailure failures[] = {
        // clang-format off
        {"a b", ParseError::InvalidHost},
        {"a%20b", ParseError::InvalidHost},  // forbidden once decoded
        {"a%25b", ParseError::InvalidHost},  // "%" once decoded
        {"a%2Fb", ParseError::InvalidHost},
        {"a^b", ParseError::InvalidHost},
        {"a\x7F", ParseError::InvalidHost},
        {"%00", ParseError::InvalidHost},
        {"%ff", ParseError::InvalidDomain},           // not UTF-8
        {"%ED%A0%80", ParseError::InvalidDomain},     // a surrogate
        {"\xC0\xAE" "example", ParseError::InvalidDomain}, // an overlong "."
        // What UTS #46 refuses: a label that is not valid Punycode, one that
        // decodes to something it would not have produced, a soft hyphen
        // alone (nothing is left), joiners out of context, mixed directions.
        {"a.b.c.xn--pokxncvks", ParseError::InvalidDomain},
        {"xn--app.velmo.example", ParseError::InvalidDomain},
        {"xn--a.example", ParseError::InvalidDomain},
        {"\xC2\xAD", ParseError::InvalidDomain},
        {"a\xE2\x80\x8D" "b.example", ParseError::InvalidDomain},
        {"\xD7\x90" "a.example", ParseError::InvalidDomain},
        // Spaces that UTS #46 maps to U+0020 are then forbidden.
        {"GOO\xC2\xA0\xE3\x80\x80goo.com", ParseError::InvalidHost},
        // clang-format on
    };
    for (const auto& c : failures)
        expect_host_failure(c, false);
}

TEST(HostParser, OpaqueHosts)
{
    const HostCase cases[] = {
        {"H%41", "H%41"},
        {"a%", "a%"},
        {"\xC3\xA9", "%C3%A9"},
        {"", ""},
    };
    for (const auto& c : cases)
        expect_host(c, true);
    EXPECT_TRUE(parse_host("", true)->is_empty());

    for (const char* input : {"a b", "a@b", "a<b", "a^b", "a|b"})
        expect_host_failure({input, ParseError::InvalidOpaqueHost}, true);
}

} // namespace
} // namespace velmo::url
