#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace velmo::url {

// The code point that starts at byte `pos` of `bytes` and how many bytes it
// takes. An ill-formed sequence (overlong forms, surrogates, values above
// U+10FFFF, truncation) reads as U+FFFD and takes its maximal prefix that
// could still have begun a valid sequence, so that replacing yields one
// U+FFFD per such prefix, as browsers decode.
struct CodePointAt {
    char32_t code_point;
    std::size_t length;
};
CodePointAt code_point_at(std::string_view bytes, std::size_t pos);

// `bytes` with each ill-formed sequence replaced by U+FFFD, the way a browser
// decodes bytes into the string it hands the URL parser.
std::string scrub_utf8(std::string_view bytes);

} // namespace velmo::url
