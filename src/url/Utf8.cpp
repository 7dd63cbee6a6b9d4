#include "url/Utf8.h"

namespace velmo::url {

namespace {

struct Decoded {
    char32_t code_point = 0;
    std::size_t length = 0; // bytes consumed; an ill-formed sequence has no code point
    bool ok = false;
};

// Decodes one code point at `pos`. An ill-formed sequence consumes its
// maximal prefix of bytes that could still have begun a valid sequence, so
// that replacement yields one U+FFFD per such prefix.
Decoded decode_one(std::string_view s, std::size_t pos)
{
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    unsigned char lead = byte(pos);
    if (lead < 0x80)
        return {lead, 1, true};

    std::size_t needed = 0;
    char32_t cp = 0;
    unsigned char lower = 0x80, upper = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        needed = 1;
        cp = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        needed = 2;
        cp = lead & 0x0F;
        if (lead == 0xE0)
            lower = 0xA0;
        if (lead == 0xED)
            upper = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        needed = 3;
        cp = lead & 0x07;
        if (lead == 0xF0)
            lower = 0x90;
        if (lead == 0xF4)
            upper = 0x8F;
    } else {
        return {0, 1, false};
    }

    std::size_t i = pos + 1;
    for (std::size_t seen = 0; seen < needed; ++seen, ++i) {
        if (i >= s.size() || byte(i) < lower || byte(i) > upper)
            return {0, i - pos, false};
        cp = (cp << 6) | (byte(i) & 0x3F);
        lower = 0x80;
        upper = 0xBF;
    }
    return {cp, i - pos, true};
}

} // namespace

CodePointAt code_point_at(std::string_view bytes, std::size_t pos)
{
    Decoded d = decode_one(bytes, pos);
    return {d.ok ? d.code_point : U'\uFFFD', d.length};
}

std::string scrub_utf8(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t pos = 0; pos < bytes.size();) {
        Decoded d = decode_one(bytes, pos);
        if (d.ok)
            out.append(bytes.substr(pos, d.length));
        else
            out += "\xEF\xBF\xBD";
        pos += d.length;
    }
    return out;
}

} // namespace velmo::url
