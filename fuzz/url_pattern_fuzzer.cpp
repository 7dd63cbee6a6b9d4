// URL patterns from arbitrary constructor strings: building one either fails
// with a message or gives a pattern that can be matched against any URL
// without crashing, and every component pattern matches the same text the
// same way twice (matching keeps no state).
//
// The input is split at the first newline: the pattern text, then a URL to
// match it against.

#include "url/URLParser.h"
#include "url/URLPattern.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const auto newline = input.find('\n');
    const std::string_view pattern_text = input.substr(0, newline);
    const std::string_view address = newline == std::string_view::npos
        ? "https://a.b.example/"
        : input.substr(newline + 1);

    auto pattern = velmo::url::URLPattern::from_constructor_string(pattern_text);
    if (!pattern) {
        if (pattern.error().empty())
            std::abort();
        return 0;
    }
    auto url = velmo::url::parse(address);
    if (!url)
        return 0;
    const bool first = pattern->matches(*url);
    if (pattern->matches(*url) != first) {
        std::fprintf(stderr, "matching the same URL twice gave two answers\n");
        std::abort();
    }
    for (std::size_t c = 0; c < velmo::url::URLPattern::kComponentCount; ++c) {
        const auto& component = pattern->component(static_cast<velmo::url::URLPattern::Component>(c));
        if (component.matches(address) != component.matches(address))
            std::abort();
    }
    return 0;
}
