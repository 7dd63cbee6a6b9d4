#pragma once

// The one UTF-8 reader of the program. An ill-formed sequence (an overlong
// form, a surrogate, a value above U+10FFFF, a truncated sequence, a stray
// continuation byte) reads as U+FFFD and takes its maximal subpart: the
// longest run of bytes that could still have begun a well-formed sequence,
// and at least one byte. Replacing each such read by U+FFFD is how browsers
// decode bytes into text, and what Unicode recommends.

#include <cstddef>
#include <string>
#include <string_view>

namespace velmo {

inline constexpr char32_t kReplacementCharacter = U'\uFFFD';

struct CodePointAt {
    char32_t code_point; // kReplacementCharacter for an ill-formed sequence
    std::size_t length;  // the bytes it takes, at least 1
    bool well_formed;
};

// The code point that starts at byte `pos` (< bytes.size()) of `bytes`.
// Inline: the payload parser reads every non-ASCII character through it.
constexpr CodePointAt code_point_at(std::string_view bytes, std::size_t pos)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned char lead = byte(pos);
    if (lead < 0x80)
        return {lead, 1, true};

    std::size_t needed = 0;
    char32_t code_point = 0;
    // The range of the second byte; E0 and F0 narrow it against overlong
    // forms, ED against surrogates, F4 against values above U+10FFFF.
    unsigned char lower = 0x80, upper = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        needed = 1;
        code_point = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        needed = 2;
        code_point = lead & 0x0F;
        if (lead == 0xE0)
            lower = 0xA0;
        if (lead == 0xED)
            upper = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        needed = 3;
        code_point = lead & 0x07;
        if (lead == 0xF0)
            lower = 0x90;
        if (lead == 0xF4)
            upper = 0x8F;
    } else {
        return {kReplacementCharacter, 1, false};
    }

    std::size_t i = pos + 1;
    for (std::size_t seen = 0; seen < needed; ++seen, ++i) {
        if (i >= bytes.size() || byte(i) < lower || byte(i) > upper)
            return {kReplacementCharacter, i - pos, false};
        code_point = (code_point << 6) | (byte(i) & 0x3F);
        lower = 0x80;
        upper = 0xBF;
    }
    return {code_point, i - pos, true};
}

// Whether `byte` continues a sequence rather than starting one.
constexpr bool is_utf8_continuation_byte(char byte)
{
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

// `bytes` with each ill-formed sequence replaced by U+FFFD, the way a browser
// decodes bytes into a string; well-formed bytes are kept as they are.
std::string scrub_utf8(std::string_view bytes);

} // namespace velmo
