#include "url/HostParser.h"

#include "url/CodePoints.h"
#include "url/IPAddressParser.h"
#include "url/PercentEncoding.h"
#include "url/Punycode.h"
#include "url/Utf8.h"

#include <vector>

namespace velmo::url {

namespace {

Result<Host, ParseError> parse_opaque_host(std::string_view input)
{
    // 1. Percent signs and non-URL code points are tolerated, as browsers do.
    for (char c : input) {
        if (is_forbidden_host_code_point(static_cast<unsigned char>(c)))
            return fail(ParseError::InvalidOpaqueHost);
    }
    // 4.
    std::string text;
    percent_encode_append(text, input, EncodeSet::C0Control);
    if (text.empty())
        return Host(Host::Empty {});
    return Host(Host::Opaque {std::move(text)});
}

bool is_label_separator(char32_t c) { return c == '.' || c == 0x3002 || c == 0xFF0E || c == 0xFF61; }

} // namespace

// Domain to ASCII without the UTS #46 mapping tables: ASCII letters are
// lower-cased, the ideographic and full-width full stops separate labels like
// ".", and every label with other code points is Punycode-encoded as is.
// Non-ASCII letters are therefore not case-folded or normalized, existing
// "xn--" labels are not checked, and what else a browser would map (soft
// hyphens, full-width letters) stays in the label.
Result<std::string, ParseError> domain_to_ascii(std::string_view domain)
{
    auto code_points = decode_utf8(domain);
    if (!code_points)
        return fail(ParseError::InvalidDomain);

    std::string result;
    std::vector<char32_t> label;
    auto flush_label = [&]() -> bool {
        bool ascii = true;
        for (char32_t& c : label) {
            // U+FFFD is what a malformed byte of the input became; IDNA
            // disallows it, so such a host is no host at all.
            if (c == 0xFFFD)
                return false;
            if (c < 0x80)
                c = static_cast<char32_t>(to_ascii_lower(static_cast<char>(c)));
            else
                ascii = false;
        }
        if (ascii) {
            for (char32_t c : label)
                result += static_cast<char>(c);
        } else {
            auto encoded = punycode_encode(label);
            if (!encoded)
                return false;
            result += "xn--";
            result += *encoded;
        }
        label.clear();
        return true;
    };
    for (char32_t c : *code_points) {
        if (is_label_separator(c)) {
            if (!flush_label())
                return fail(ParseError::InvalidDomain);
            result += '.';
        } else {
            label.push_back(c);
        }
    }
    if (!flush_label() || result.empty())
        return fail(ParseError::InvalidDomain);
    return result;
}

Result<Host, ParseError> parse_host(std::string_view input, bool is_opaque)
{
    // 1.
    if (!input.empty() && input.front() == '[') {
        if (input.back() != ']' || input.size() < 2)
            return fail(ParseError::InvalidIPv6);
        auto address = parse_ipv6(input.substr(1, input.size() - 2));
        if (!address)
            return fail(ParseError::InvalidIPv6);
        return Host(*address);
    }
    // 2.
    if (is_opaque)
        return parse_opaque_host(input);
    // 3.
    if (input.empty())
        broken_invariant("the host parser was given an empty domain");
    // 4.-6.
    auto ascii_domain = domain_to_ascii(percent_decode(input));
    if (!ascii_domain)
        return fail(ascii_domain.error());
    // 7.
    for (char c : *ascii_domain) {
        if (is_forbidden_domain_code_point(static_cast<unsigned char>(c)))
            return fail(ParseError::InvalidHost);
    }
    // 8.
    if (ends_in_a_number(*ascii_domain)) {
        auto address = parse_ipv4(*ascii_domain);
        if (!address)
            return fail(ParseError::InvalidIPv4);
        return Host(*address);
    }
    // 9.
    return Host(Host::Domain {std::move(*ascii_domain)});
}

} // namespace velmo::url
