#pragma once

// https://urlpattern.spec.whatwg.org/#parsing-patterns: one component's
// pattern string into parts, its fixed text canonicalised by the component's
// encoder.

#include "base/Result.h"
#include "url/pattern/Canonicalization.h"
#include "url/URLPattern.h"

#include <string_view>

namespace velmo::url::pattern {

// https://urlpattern.spec.whatwg.org/#options-header
struct Options {
    char delimiter; // what a segment wildcard does not cross; '\0' for none
    char prefix;    // what may stand before a group as its prefix; '\0' for none
};
inline constexpr Options kDefaultOptions {'\0', '\0'};
inline constexpr Options kHostnameOptions {'.', '\0'};
inline constexpr Options kPathnameOptions {'/', '/'};

// https://urlpattern.spec.whatwg.org/#compile-a-component, with parts kept
// for direct matching instead of a regular expression. What the matcher does
// not support is refused with an error that says "not supported".
Result<URLPattern::ComponentPattern> compile_component(std::string_view text, Encoder, const Options&);

} // namespace velmo::url::pattern
