/*
 * Decides whether a parsed URL fits a set of compiled component patterns. match_url goes through
 * the components and stops at the first that fails. Small helpers turn the host, port and path
 * into text, and an absent host, port, query or fragment is compared as empty text. match_parts
 * takes one part from the front of the list, matches it at the front of the text and calls itself
 * on what is left of both.
 */
#include "url/pattern/Matching.h"

#include <algorithm>
#include <charconv>
#include <string>

namespace velmo::url::pattern {

namespace {

using Component = URLPattern::Component;
using ComponentPattern = URLPattern::ComponentPattern;
using Part = URLPattern::Part;

// A component's text built into a buffer on the stack, spilling to the heap
// only when it does not fit.
class ComponentText {
public:
    void append(std::string_view piece)
    {
        // Once text has spilled, m_heap is non-empty and takes each later piece, even one that
        // would fit inline, so the pieces stay in order.
        if (m_heap.empty() && m_size + piece.size() <= sizeof m_inline) {
            piece.copy(m_inline + m_size, piece.size());
            m_size += piece.size();
            return;
        }
        if (m_heap.empty())
            m_heap.assign(m_inline, m_size);
        m_heap += piece;
    }
    std::string_view view() const { return m_heap.empty() ? std::string_view(m_inline, m_size) : m_heap; }

private:
    char m_inline[512];
    std::size_t m_size = 0;
    std::string m_heap;
};

void build_pathname(const URL& url, ComponentText& out)
{
    if (url.has_opaque_path()) {
        out.append(std::get<URL::OpaquePath>(url.path));
        return;
    }
    // Segments "a" and "b" give "/a/b"; an empty list gives an empty text.
    for (const auto& segment : std::get<URL::Segments>(url.path)) {
        out.append("/");
        out.append(segment);
    }
}

bool hostname_matches(const ComponentPattern& pattern, const URL& url)
{
    if (!url.host)
        return pattern.matches("");
    const auto& value = url.host->value();
    if (auto* domain = std::get_if<Host::Domain>(&value))
        return pattern.matches(domain->name);
    if (auto* opaque = std::get_if<Host::Opaque>(&value))
        return pattern.matches(opaque->text);
    if (url.host->is_empty())
        return pattern.matches("");
    return pattern.matches(url.host->serialize());
}

bool port_matches(const ComponentPattern& pattern, const URL& url)
{
    if (!url.port)
        return pattern.matches("");
    char digits[8];
    auto [end, ec] = std::to_chars(digits, digits + sizeof digits, *url.port);
    return pattern.matches(std::string_view(digits, static_cast<std::size_t>(end - digits)));
}

} // namespace

// Fixed text must match where it stands;
// a wildcard tries each length it may take, longest first, and only a
// wildcard followed by more parts ever needs more than one try.
bool match_parts(std::span<const Part> parts, std::string_view text, char delimiter)
{
    if (parts.empty())
        return text.empty();
    const Part& part = parts.front();
    auto rest = parts.subspan(1);
    // Leaving the optional part out is tried first; if that fails, the code below tries it as
    // present.
    if (part.optional && match_parts(rest, text, delimiter))
        return true;
    if (part.kind == Part::Kind::FixedText)
        return text.starts_with(part.value) && match_parts(rest, text.substr(part.value.size()), delimiter);

    if (!text.starts_with(part.prefix))
        return false;
    std::string_view body = text.substr(part.prefix.size());
    bool segment = part.kind == Part::Kind::SegmentWildcard;
    std::size_t shortest = segment ? 1 : 0;
    std::size_t longest = body.size();
    // find returns npos when no delimiter is left, so min then keeps the whole body.
    if (segment && delimiter != '\0')
        longest = std::min(longest, body.find(delimiter));
    if (rest.empty()) {
        // Nothing follows: the wildcard must end right before the suffix.
        if (body.size() < part.suffix.size())
            return false;
        // The length is forced: body "a.js" with suffix ".js" leaves 1. Body "a/b" with no suffix
        // needs 3, but a segment wildcard with "/" as delimiter may take only 1, so it fails.
        std::size_t length = body.size() - part.suffix.size();
        return length >= shortest && length <= longest && body.substr(length) == part.suffix;
    }
    // The decrement happens in the test, so longest 3 and shortest 1 try 3, 2, 1. A shortest of 0
    // is still tried, and the unsigned counter wraps only as the loop ends. Longest 0 with
    // shortest 1 tries nothing.
    for (std::size_t length = longest + 1; length-- > shortest;) {
        std::string_view tail = body.substr(length);
        if (tail.starts_with(part.suffix) && match_parts(rest, tail.substr(part.suffix.size()), delimiter))
            return true;
    }
    return false;
}

bool match_url(const std::array<ComponentPattern, URLPattern::kComponentCount>& components, const URL& url)
{
    auto of = [&](Component c) -> const ComponentPattern& { return components[static_cast<std::size_t>(c)]; };
    if (!of(Component::Protocol).matches(url.scheme) || !of(Component::Username).matches(url.username)
        || !of(Component::Password).matches(url.password) || !hostname_matches(of(Component::Hostname), url)
        || !port_matches(of(Component::Port), url))
        return false;
    // The path text has to be pieced together, so that work is skipped when the pattern accepts
    // any path.
    if (!of(Component::Pathname).matches_anything) {
        ComponentText pathname;
        build_pathname(url, pathname);
        if (!of(Component::Pathname).matches(pathname.view()))
            return false;
    }
    return of(Component::Search).matches(url.query ? std::string_view(*url.query) : std::string_view())
        && of(Component::Hash).matches(url.fragment ? std::string_view(*url.fragment) : std::string_view());
}

} // namespace velmo::url::pattern
