#pragma once

#include "base/Result.h"
#include "url/ParseError.h"
#include "url/URL.h"

#include <string_view>

namespace velmo::url {

// The basic URL parser on `input` (UTF-8; ill-formed sequences count as
// U+FFFD, as when a browser decodes the text), with an optional base URL.
Result<URL, ParseError> parse(std::string_view input, const URL* base = nullptr);

} // namespace velmo::url
