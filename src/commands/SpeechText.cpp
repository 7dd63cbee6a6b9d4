#include "commands/SpeechText.h"

namespace velmo::commands {

namespace {

bool is_continuation(unsigned char byte)
{
    return (byte & 0xC0) == 0x80;
}

// Decodes the code point at the front of `text` and drops its bytes; a
// malformed sequence yields U+FFFD and drops one byte.
char32_t take_code_point(std::string_view& text)
{
    constexpr char32_t replacement = 0xFFFD;
    const auto lead = static_cast<unsigned char>(text[0]);
    std::size_t length;
    char32_t code_point;
    if (lead < 0x80) {
        text.remove_prefix(1);
        return lead;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2;
        code_point = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        code_point = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        code_point = lead & 0x07;
    } else {
        text.remove_prefix(1);
        return replacement;
    }
    if (text.size() < length) {
        text.remove_prefix(1);
        return replacement;
    }
    for (std::size_t i = 1; i < length; ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (!is_continuation(byte)) {
            text.remove_prefix(1);
            return replacement;
        }
        code_point = (code_point << 6) | (byte & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are malformed too.
    constexpr char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code_point < smallest[length] || (code_point >= 0xD800 && code_point <= 0xDFFF)
        || code_point > 0x10FFFF) {
        text.remove_prefix(1);
        return replacement;
    }
    text.remove_prefix(length);
    return code_point;
}

} // namespace

std::string_view first_code_points(std::string_view text, std::size_t count)
{
    std::size_t seen = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (is_continuation(static_cast<unsigned char>(text[i])))
            continue;
        if (seen == count)
            return text.substr(0, i);
        ++seen;
    }
    return text;
}

bool is_white_space(char32_t c)
{
    return (c >= 0x0009 && c <= 0x000D) || c == 0x0020 || c == 0x0085 || c == 0x00A0 || c == 0x1680
        || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F
        || c == 0x3000;
}

bool is_blank(std::string_view text)
{
    while (!text.empty()) {
        // A malformed sequence decodes to U+FFFD, which is not white space.
        if (!is_white_space(take_code_point(text)))
            return false;
    }
    return true;
}

} // namespace velmo::commands
