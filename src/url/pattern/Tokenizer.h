#pragma once

// https://urlpattern.spec.whatwg.org/#tokenizing: a pattern string into
// tokens. Used by the constructor-string parser (lenient) and by the pattern
// parser of each component (strict).

#include "base/Result.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace velmo::url::pattern {

enum class TokenType { Open, Close, Regexp, Name, Char, EscapedChar, OtherModifier, Asterisk, End, InvalidChar };
enum class TokenizePolicy { Strict, Lenient };

struct Token {
    TokenType type;
    std::size_t index; // byte offset of the token in the input
    std::string_view value;
};

// The tokens of `input`, which they point into; ends with an End token. An
// error text under the strict policy.
Result<std::vector<Token>> tokenize(std::string_view input, TokenizePolicy);

} // namespace velmo::url::pattern
