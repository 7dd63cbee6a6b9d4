#pragma once

// Matching compiled components. The standard compiles each component into a
// regular expression; the patterns this program needs are built from fixed
// text and two kinds of wildcard, so each component is kept as a list of
// parts and matched directly: no regular-expression engine, and no
// allocation while matching.

#include "url/URL.h"
#include "url/URLPattern.h"

#include <array>
#include <span>
#include <string_view>

namespace velmo::url::pattern {

// Whether `parts` match all of `text`; a segment wildcard does not cross
// `delimiter` ('\0' for none).
bool match_parts(std::span<const URLPattern::Part> parts, std::string_view text, char delimiter);

// https://urlpattern.spec.whatwg.org/#url-pattern-match on a parsed URL:
// whether each component's text matches its pattern.
bool match_url(const std::array<URLPattern::ComponentPattern, URLPattern::kComponentCount>&, const URL&);

} // namespace velmo::url::pattern
