#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace velmo::commands {

// The longest text handed to the speech client, in code points.
inline constexpr std::size_t longest_spoken_text = 400;

// The first `count` code points of UTF-8 `text` (a character outside the Basic
// Multilingual Plane counts once, an ill-formed sequence as the one U+FFFD it
// reads as). Never splits a character's bytes.
std::string_view first_code_points(std::string_view text, std::size_t count);

// `text` without its U+0000 characters. They carry no sound, and a program
// argument ends at the first one: the rest of the text would be lost.
std::string without_nul_characters(std::string_view text);

// Whether `code_point` has the Unicode White_Space property.
bool is_white_space(char32_t code_point);

// Whether UTF-8 `text` has nothing to say: empty, or white space only.
// Malformed bytes count as something to say.
bool is_blank(std::string_view text);

} // namespace velmo::commands
