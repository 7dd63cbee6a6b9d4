#pragma once

// https://urlpattern.spec.whatwg.org/#constructor-string-parsing: a
// constructor string ("https://*.example.com/path") into the pattern text of
// each component.

#include "base/Result.h"
#include "url/URLPattern.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace velmo::url::pattern {

// One text per component, in URLPattern::Component order; nothing where the
// string does not give the component.
using ComponentTexts = std::array<std::optional<std::string>, URLPattern::kComponentCount>;

inline std::optional<std::string>& at(ComponentTexts& texts, URLPattern::Component c)
{
    return texts[static_cast<std::size_t>(c)];
}

Result<ComponentTexts> parse_constructor_string(std::string_view);

} // namespace velmo::url::pattern
