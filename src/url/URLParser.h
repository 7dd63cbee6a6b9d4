#pragma once

#include "base/Result.h"
#include "url/ParseError.h"
#include "url/URL.h"

#include <string_view>

namespace velmo::url {

// The basic URL parser on `input` (UTF-8; ill-formed sequences count as
// U+FFFD, as when a browser decodes the text), with an optional base URL.
Result<URL, ParseError> parse(std::string_view input, const URL* base = nullptr);

// The states a parse can be started in on an existing URL (the standard's
// state override), to canonicalise the text of one component the way the
// parser would: "A%41/../b" as a path, "EXAMPLE.com" as a host. The result is
// `url` with that component set, or the parse failure.
enum class StateOverride { SchemeStart, Hostname, Port, PathStart, OpaquePath, Query, Fragment };
Result<URL, ParseError> parse(std::string_view input, URL url, StateOverride);

} // namespace velmo::url
