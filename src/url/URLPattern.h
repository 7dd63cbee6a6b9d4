#pragma once

#include "base/Result.h"
#include "url/URL.h"

#include <string>
#include <string_view>

namespace velmo::url {

// A URL pattern built from a constructor string ("https://*.example.com"),
// with the completions that permission rules rely on: a host without a port
// matches only the default port; an empty or missing path, a path of "/",
// and a missing query or fragment match anything; credentials match anything.
class URLPattern {
public:
    static Result<URLPattern> from_constructor_string(std::string_view);

    bool matches(const URL&) const;

    // The pattern text it was built from.
    const std::string& text() const;
    // ... components are the implementation's business
};

} // namespace velmo::url
