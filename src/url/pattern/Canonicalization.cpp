#include "url/pattern/Canonicalization.h"

#include "url/CodePoints.h"
#include "url/PercentEncoding.h"
#include "url/URLParser.h"

namespace velmo::url::pattern {

namespace {

// https://urlpattern.spec.whatwg.org/#create-a-dummy-url: what
// "https://dummy.invalid/" parses to. Being special, its hosts are domains
// and its paths split at "\" too, as the hosts and paths of the special
// schemes that patterns name.
URL dummy_url()
{
    URL url;
    url.scheme = "https";
    url.host = Host(Host::Domain {"dummy.invalid"});
    url.path = URL::Segments {""};
    return url;
}

Unexpected<std::string> refuse(std::string_view what, std::string_view text, ParseError error)
{
    return fail(std::string(what) + " \"" + std::string(text) + "\": " + std::string(describe(error)));
}

std::string percent_encode(std::string_view text, EncodeSet set)
{
    std::string out;
    percent_encode_append(out, text, set);
    return out;
}

} // namespace

// https://urlpattern.spec.whatwg.org/#canonicalize-a-protocol
Result<std::string> canonicalize_protocol(std::string_view value)
{
    if (value.empty())
        return std::string();
    auto parsed = parse(std::string(value) + ":", URL(), StateOverride::SchemeStart);
    if (!parsed)
        return refuse("bad scheme", value, parsed.error());
    return std::move(parsed->scheme);
}

// https://urlpattern.spec.whatwg.org/#canonicalize-a-username: what setting
// the user name does, which is percent-encoding.
Result<std::string> canonicalize_username(std::string_view value)
{
    return percent_encode(value, EncodeSet::Userinfo);
}

// https://urlpattern.spec.whatwg.org/#canonicalize-a-password
Result<std::string> canonicalize_password(std::string_view value)
{
    return percent_encode(value, EncodeSet::Userinfo);
}

// https://urlpattern.spec.whatwg.org/#canonicalize-a-hostname: the host
// parser, with the domain to ASCII of UTS #46 and the IPv4 forms, exactly as
// for an address. The parser stops at "/", "?" and "#" and drops what
// follows; a ":" is refused (see the host state).
Result<std::string> canonicalize_hostname(std::string_view value)
{
    if (value.empty())
        return std::string();
    auto parsed = parse(value, dummy_url(), StateOverride::Hostname);
    if (!parsed)
        return refuse("bad host", value, parsed.error());
    return parsed->hostname();
}

// https://urlpattern.spec.whatwg.org/#canonicalize-an-ipv6-hostname
Result<std::string> canonicalize_ipv6_hostname(std::string_view value)
{
    std::string out;
    for (char c : value) {
        if (!is_ascii_hex_digit(c) && c != '[' && c != ']' && c != ':')
            return fail("bad IPv6 host \"" + std::string(value) + "\"");
        out += to_ascii_lower(c);
    }
    return out;
}

// https://urlpattern.spec.whatwg.org/#canonicalize-a-port, on a URL without
// a scheme, so that no default port is dropped here: which port is the
// default depends on the pattern's protocol, and the constructor handles it.
// The parser would end the port at the first non-digit and drop the rest;
// a port written with anything after its digits is refused instead.
Result<std::string> canonicalize_port(std::string_view value)
{
    if (value.empty())
        return std::string();
    for (char c : value) {
        if (!is_ascii_digit(c))
            return fail("bad port \"" + std::string(value) + "\": " + std::string(describe(ParseError::InvalidPort)));
    }
    auto parsed = parse(value, URL(), StateOverride::Port);
    if (!parsed)
        return refuse("bad port", value, parsed.error());
    return parsed->port_string();
}

// https://urlpattern.spec.whatwg.org/#canonicalize-a-pathname: the path
// state on an empty path. Text that does not start with "/" is parsed behind
// a "/-" placeholder segment so that it stays relative; a ".." may take the
// placeholder away again ("x/.." leaves "/").
Result<std::string> canonicalize_pathname(std::string_view value)
{
    if (value.empty())
        return std::string();
    const bool leading_slash = value.front() == '/';
    const std::string modified = leading_slash ? std::string(value) : "/-" + std::string(value);
    URL url = dummy_url();
    url.path = URL::Segments();
    auto parsed = parse(modified, std::move(url), StateOverride::PathStart);
    if (!parsed)
        return refuse("bad path", value, parsed.error());
    std::string result = parsed->pathname();
    if (!leading_slash)
        result = result.size() >= 2 ? result.substr(2) : std::string();
    return result;
}

// https://urlpattern.spec.whatwg.org/#canonicalize-an-opaque-pathname
Result<std::string> canonicalize_opaque_pathname(std::string_view value)
{
    if (value.empty())
        return std::string();
    URL url = dummy_url();
    url.path = URL::OpaquePath();
    auto parsed = parse(value, std::move(url), StateOverride::OpaquePath);
    if (!parsed)
        return refuse("bad path", value, parsed.error());
    return parsed->pathname();
}

// https://urlpattern.spec.whatwg.org/#canonicalize-a-search
Result<std::string> canonicalize_search(std::string_view value)
{
    if (value.empty())
        return std::string();
    URL url = dummy_url();
    url.query = "";
    auto parsed = parse(value, std::move(url), StateOverride::Query);
    if (!parsed)
        return refuse("bad query", value, parsed.error());
    return parsed->search();
}

// https://urlpattern.spec.whatwg.org/#canonicalize-a-hash
Result<std::string> canonicalize_hash(std::string_view value)
{
    if (value.empty())
        return std::string();
    URL url = dummy_url();
    url.fragment = "";
    auto parsed = parse(value, std::move(url), StateOverride::Fragment);
    if (!parsed)
        return refuse("bad fragment", value, parsed.error());
    return parsed->hash();
}

} // namespace velmo::url::pattern
