#pragma once

#include "base/Result.h"
#include "url/URL.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace velmo::url {

// A URL pattern built from a constructor string ("https://*.example.com"),
// following the WHATWG URL Pattern standard, with the completions that
// permission rules rely on: a host without a port matches only the default
// port; an empty or missing path, a path of "/", and an empty or missing query
// or fragment match anything; credentials the text does not give match
// anything.
//
// Supported pattern syntax: fixed text, escapes ("\:"), the full wildcard "*",
// named groups ":name" (one segment: a hostname label, a path segment),
// groups "{...}" and the "?" (optional) modifier. Regular-expression groups
// "(...)" other than the segment wildcard itself, and the repeating modifiers
// "*" and "+" after a group, are rejected: nothing here needs them, and
// matching them would need a regular-expression engine.
class URLPattern {
public:
    // The eight components, in URL order.
    enum class Component { Protocol, Username, Password, Hostname, Port, Pathname, Search, Hash };
    static constexpr std::size_t kComponentCount = 8;

    struct Part {
        enum class Kind { FixedText, SegmentWildcard, FullWildcard };
        Kind kind = Kind::FixedText;
        bool optional = false;
        std::string value;  // the canonical text of a FixedText part
        std::string prefix; // canonical fixed text around a wildcard
        std::string suffix;
        std::string name; // group name, or its number for an unnamed wildcard
    };

    // The compiled pattern of one component.
    struct ComponentPattern {
        std::vector<Part> parts;
        char delimiter = '\0'; // what a segment wildcard does not cross; '\0' for none
        bool matches_anything = false;

        bool matches(std::string_view text) const;
    };

    // How the components that a text leaves empty read: with the
    // completions above (what permission rules mean), or exactly as the
    // standard has them ("https://h/" then matches only the path "/").
    enum class Completions { PermissionRule, None };

    // Errors are short English phrases ("invalid URL pattern \"...\": ...");
    // what the matcher does not support is refused with "... not supported".
    static Result<URLPattern> from_constructor_string(std::string_view, Completions = Completions::PermissionRule);

    // Whether every component of `url` matches. Allocates nothing for
    // domain hosts and for paths of ordinary length.
    bool matches(const URL&) const;

    // The pattern text it was built from.
    const std::string& text() const { return m_text; }

    const ComponentPattern& component(Component c) const { return m_components[static_cast<std::size_t>(c)]; }

private:
    URLPattern() = default;

    std::string m_text;
    std::array<ComponentPattern, kComponentCount> m_components;
};

} // namespace velmo::url
