#pragma once

#include "url/URLPattern.h"

namespace velmo::url::pattern {

// https://urlpattern.spec.whatwg.org/#protocol-component-matches-a-special-scheme:
// whether the compiled protocol matches any special scheme ("http{s}?"
// does), which decides how the path and the authority are read.
bool matches_a_special_scheme(const URLPattern::ComponentPattern& protocol);

} // namespace velmo::url::pattern
