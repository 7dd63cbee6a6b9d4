#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string_view>

namespace velmo::api {

// Parses the JSON text of an invoke payload into the same value that
// nlohmann::json::parse would give (number kinds included), or nothing when
// the text is not JSON. It differs where a page's text would otherwise be
// misread or cost the page its whole call:
//
// - An escaped lone surrogate (half of a UTF-16 pair, which page strings may
//   hold) reads as U+FFFD instead of failing the whole text.
// - An integer written out (no fraction, no exponent) beyond the 64-bit
//   range, such as -10000000000000000000, stays an integer: a long integer
//   (below), where the general parser makes a float of it, which would read
//   as though the page had written -1e19.
// - An array or object nested deeper than kMaxJsonDepth is checked, but not
//   kept: its place in the value holds a skipped value (is_skipped). Keys
//   that nobody reads may so nest as deep as they like, and neither the
//   parser's stack nor the value's depth grows with them.
//
// Page payloads carry installer chunks of megabytes of base64 in one string,
// and the general-purpose lexer reads strings a character at a time; here
// runs of plain characters are found a machine word at a time and copied in
// one go.
std::optional<nlohmann::json> parse_json_payload(std::string_view text);

inline constexpr int kMaxJsonDepth = 512;

// A long integer is a binary value of this subtype holding the integer's
// JSON text, sign and digits; JSON text never gives a binary value.
inline constexpr std::uint64_t kLongIntegerSubtype = 0x4c6f6e67;

bool is_long_integer(const nlohmann::json& value);
// Its JSON text, e.g. "-10000000000000000000". Only for a long integer.
std::string_view long_integer_text(const nlohmann::json& value);
// The nearest double, as the general parser reads it. Only for a long integer.
double long_integer_value(const nlohmann::json& value);

// A container nested too deep to be kept.
bool is_skipped(const nlohmann::json& value);

// What a parsed value holds that the general parser would not have given.
enum class PayloadOddity { None, LongIntegers, Skipped };
PayloadOddity oddity_of(const nlohmann::json& value);

// The value with each long integer as its nearest double: what the general
// parser reads, and what can be written out as JSON again. Not for a value
// that holds a skipped one.
nlohmann::json with_long_integers_as_floats(const nlohmann::json& value);

} // namespace velmo::api
