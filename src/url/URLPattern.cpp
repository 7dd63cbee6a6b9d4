/*
 * Turns a constructor string into eight compiled component patterns and matches URLs against them.
 * The string is first split into one optional text per component; these raw texts are trimmed,
 * given "*" where missing, and rid of a default port. Only then is each one compiled with the
 * canonicalizer for its component, so that its fixed text has the form a parsed URL gives it. The
 * protocol has to be compiled before the pathname, whose encoder depends on the schemes the
 * protocol matches.
 */
#include "url/URLPattern.h"

#include "url/CodePoints.h"
#include "url/pattern/Canonicalization.h"
#include "url/pattern/ConstructorStringParser.h"
#include "url/pattern/Matching.h"
#include "url/pattern/PatternParser.h"
#include "url/pattern/SpecialSchemes.h"

// https://urlpattern.spec.whatwg.org/#urlpattern-class: construction from a
// constructor string, and matching. Each step of the standard has its own
// file under pattern/.

namespace velmo::url {

using namespace pattern;

namespace {

using Component = URLPattern::Component;

// "https://host:443" is "https://host": the parser never keeps a default port.
void drop_default_port(std::string_view protocol, std::string& port)
{
    // The protocol is still raw text here, since compiling comes later, so "HTTPS" is lowered
    // before the lookup.
    std::string scheme(protocol);
    for (char& c : scheme)
        c = to_ascii_lower(c);
    const auto default_number = default_port(scheme);
    // Comparing the canonical number lets "0443" count as 443. A port such as "*" fails to
    // canonicalize and is left as it is.
    auto number = canonicalize_port(port);
    if (default_number && number && *number == std::to_string(*default_number))
        port.clear();
}

std::string describe_error(std::string_view pattern, std::string_view what)
{
    return "invalid URL pattern \"" + std::string(pattern) + "\": " + std::string(what);
}

} // namespace

bool URLPattern::ComponentPattern::matches(std::string_view text) const
{
    return matches_anything || match_parts(parts, text, delimiter);
}

Result<URLPattern> URLPattern::from_constructor_string(std::string_view input, Completions completions)
{
    auto parsed = parse_constructor_string(input);
    if (!parsed)
        return fail(describe_error(input, parsed.error()));
    ComponentTexts& texts = *parsed;
    // There is no base URL to take a scheme from.
    if (!at(texts, Component::Protocol))
        return fail(describe_error(input, "no scheme"));

    auto& search = at(texts, Component::Search);
    if (search && search->starts_with('?'))
        search->erase(0, 1);
    auto& hash = at(texts, Component::Hash);
    if (hash && hash->starts_with('#'))
        hash->erase(0, 1);

    // Permission rules name sites, not pages: an empty or root path, an empty
    // query or fragment mean "any"; so do the components the text leaves out.
    if (completions == Completions::PermissionRule) {
        auto& pathname = at(texts, Component::Pathname);
        if (pathname && (pathname->empty() || *pathname == "/"))
            pathname.reset();
        if (search && search->empty())
            search.reset();
        if (hash && hash->empty())
            hash.reset();
    }
    // After this loop every text has a value, which the dereferences below rely on.
    for (auto& text : texts) {
        if (!text)
            text = "*";
    }

    drop_default_port(*at(texts, Component::Protocol), *at(texts, Component::Port));

    URLPattern pattern;
    pattern.m_text = std::string(input);
    // Returns an empty string on success, so the chain below stops at the first error and reports
    // that one.
    auto compile = [&](Component c, Encoder encode, const Options& options) -> std::string {
        auto compiled = compile_component(*at(texts, c), encode, options);
        if (!compiled)
            return compiled.error();
        pattern.m_components[static_cast<std::size_t>(c)] = std::move(*compiled);
        return {};
    };
    const std::string& hostname = *at(texts, Component::Hostname);
    // Wildcards can cut an IPv6 pattern into pieces such as "[2001:" that are no host on their
    // own, so its encoder checks single characters instead of running the host parser.
    bool ipv6 = hostname.starts_with('[') || hostname.starts_with("{[") || hostname.starts_with("\\[");

    std::string error = compile(Component::Protocol, canonicalize_protocol, kDefaultOptions);
    if (error.empty())
        error = compile(Component::Username, canonicalize_username, kDefaultOptions);
    if (error.empty())
        error = compile(Component::Password, canonicalize_password, kDefaultOptions);
    if (error.empty())
        error = compile(Component::Hostname, ipv6 ? canonicalize_ipv6_hostname : canonicalize_hostname,
                        kHostnameOptions);
    if (error.empty())
        error = compile(Component::Port, canonicalize_port, kDefaultOptions);
    if (error.empty()) {
        // A protocol pattern such as "http{s}?" counts as special if it can match a special
        // scheme; otherwise the path is canonicalized as opaque text.
        bool special = matches_a_special_scheme(pattern.component(Component::Protocol));
        error = special ? compile(Component::Pathname, canonicalize_pathname, kPathnameOptions)
                        : compile(Component::Pathname, canonicalize_opaque_pathname, kDefaultOptions);
    }
    if (error.empty())
        error = compile(Component::Search, canonicalize_search, kDefaultOptions);
    if (error.empty())
        error = compile(Component::Hash, canonicalize_hash, kDefaultOptions);
    if (!error.empty())
        return fail(describe_error(input, error));
    return pattern;
}

bool URLPattern::matches(const URL& url) const
{
    return match_url(m_components, url);
}

} // namespace velmo::url
