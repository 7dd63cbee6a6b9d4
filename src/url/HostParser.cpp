#include "url/HostParser.h"

#include "url/CodePoints.h"
#include "url/IPAddressParser.h"
#include "url/PercentEncoding.h"

#include <unicode/uidna.h>

#include <algorithm>
#include <cstdint>

namespace velmo::url {

namespace {

// https://url.spec.whatwg.org/#concept-opaque-host-parser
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

// The UTS #46 processor with the URL Standard's settings: non-transitional
// (so "ß" stays "ß"), CheckBidi and CheckJoiners on, UseSTD3ASCIIRules off.
// The engine reads hosts through the same ICU with the same settings, which
// is what makes our reading of a host the page's own. One instance, opened
// on first use and never closed: ICU allows sharing it between threads.
const UIDNA& uts46()
{
    static const UIDNA* const instance = [] {
        UErrorCode status = U_ZERO_ERROR;
        const UIDNA* idna = uidna_openUTS46(UIDNA_NONTRANSITIONAL_TO_ASCII | UIDNA_NONTRANSITIONAL_TO_UNICODE
                                                | UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ,
                                            &status);
        if (U_FAILURE(status) || !idna)
            broken_invariant("ICU cannot open its UTS #46 processor");
        return idna;
    }();
    return *instance;
}

// What ICU reports that the URL Standard does not count as a failure: with
// beStrict false there is no DNS length check (VerifyDnsLength off), and with
// CheckHyphens off "-a", "a-" and "ab--c" are fine.
constexpr std::uint32_t kTolerated = UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG
    | UIDNA_ERROR_DOMAIN_NAME_TOO_LONG | UIDNA_ERROR_LEADING_HYPHEN | UIDNA_ERROR_TRAILING_HYPHEN
    | UIDNA_ERROR_HYPHEN_3_4;

// Whether UTS #46 would only lower-case `domain`: ASCII, and no label that
// starts with "xn--" (those must decode and validate). The standard names
// this shortcut itself; it keeps ICU off the path of every ordinary host.
bool is_plain_ascii_domain(std::string_view domain)
{
    bool label_start = true;
    for (std::size_t i = 0; i < domain.size(); ++i) {
        auto c = static_cast<unsigned char>(domain[i]);
        if (c >= 0x80)
            return false;
        if (label_start && (c == 'x' || c == 'X') && domain.size() - i >= 4
            && (domain[i + 1] == 'n' || domain[i + 1] == 'N') && domain[i + 2] == '-' && domain[i + 3] == '-')
            return false;
        label_start = c == '.';
    }
    return true;
}

} // namespace

// https://url.spec.whatwg.org/#concept-domain-to-ascii, with beStrict false.
Result<std::string, ParseError> domain_to_ascii(std::string_view domain)
{
    // 1.
    if (is_plain_ascii_domain(domain)) {
        std::string result(domain);
        for (char& c : result)
            c = to_ascii_lower(c);
        return result;
    }
    // 2.-3. ICU reads ill-formed UTF-8 as U+FFFD, which UTS #46 disallows,
    // so a host whose bytes are not UTF-8 fails here.
    if (domain.size() > static_cast<std::size_t>(INT32_MAX / 4))
        return fail(ParseError::InvalidDomain);
    const auto length = static_cast<std::int32_t>(domain.size());
    std::string result(std::max<std::size_t>(domain.size() * 2 + 16, 64), '\0');
    for (int attempt = 0; attempt < 2; ++attempt) {
        UErrorCode status = U_ZERO_ERROR;
        UIDNAInfo info = UIDNA_INFO_INITIALIZER;
        const std::int32_t written = uidna_nameToASCII_UTF8(&uts46(), domain.data(), length, result.data(),
                                                            static_cast<std::int32_t>(result.size()), &info, &status);
        if (status == U_BUFFER_OVERFLOW_ERROR && attempt == 0) {
            result.assign(static_cast<std::size_t>(written), '\0');
            continue;
        }
        if (U_FAILURE(status) || (info.errors & ~kTolerated) != 0)
            return fail(ParseError::InvalidDomain);
        result.resize(static_cast<std::size_t>(written));
        // 4.
        if (result.empty())
            return fail(ParseError::InvalidDomain);
        return result;
    }
    broken_invariant("ICU asked twice for a larger buffer");
}

// https://url.spec.whatwg.org/#concept-host-parser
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
