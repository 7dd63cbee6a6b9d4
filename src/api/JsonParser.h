#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string_view>

namespace velmo::api {

// Parses the JSON text of an invoke payload into the same value that
// nlohmann::json::parse would give (number kinds included), or nothing when
// the text is not JSON. One difference: an escaped lone surrogate (half of
// a UTF-16 pair, which page strings may hold) reads as U+FFFD instead of
// failing the whole text.
//
// Page payloads carry installer chunks of megabytes of base64 in one string,
// and the general-purpose lexer reads strings a character at a time; here
// runs of plain characters are found a machine word at a time and copied in
// one go. Nesting deeper than kMaxDepth is refused rather than recursed into.
std::optional<nlohmann::json> parse_json_payload(std::string_view text);

inline constexpr int kMaxJsonDepth = 512;

} // namespace velmo::api
