/*
 * Decides which bytes a URL component must escape, and turns bytes into "%XX" and back. The small
 * predicates build on one another, so a byte added to an inner one spreads to all that call it.
 * in_encode_set picks the predicate for a set, percent_encode_append asks it byte by byte, and
 * percent_decode needs no set.
 */
#include "url/PercentEncoding.h"

#include "url/CodePoints.h"

namespace velmo::url {

namespace {

bool in_c0_control_set(unsigned char b)
{
    // Bytes above 0x7E take in DEL and every byte of a multi-byte UTF-8 sequence, so non-ASCII
    // text is escaped by every set.
    return b <= 0x1F || b > 0x7E;
}

bool in_query_set(unsigned char b)
{
    return in_c0_control_set(b) || b == ' ' || b == '"' || b == '#' || b == '<' || b == '>';
}

bool in_path_set(unsigned char b)
{
    return in_query_set(b) || b == '?' || b == '^' || b == '`' || b == '{' || b == '}';
}

bool in_userinfo_set(unsigned char b)
{
    return in_path_set(b) || b == '/' || b == ':' || b == ';' || b == '=' || b == '@' || (b >= '[' && b <= '^')
        || b == '|';
}

} // namespace

bool in_encode_set(unsigned char b, EncodeSet set)
{
    switch (set) {
    case EncodeSet::C0Control:
        return in_c0_control_set(b);
    case EncodeSet::Fragment:
        return in_c0_control_set(b) || b == ' ' || b == '"' || b == '<' || b == '>' || b == '`';
    case EncodeSet::Query:
        return in_query_set(b);
    case EncodeSet::SpecialQuery:
        return in_query_set(b) || b == '\'';
    case EncodeSet::Path:
        return in_path_set(b);
    case EncodeSet::Userinfo:
        return in_userinfo_set(b);
    case EncodeSet::Component:
        // The range '$' to '&' includes '%', which no other set holds: elsewhere "%41" passes
        // unchanged, here it becomes "%2541".
        return in_userinfo_set(b) || (b >= '$' && b <= '&') || b == '+' || b == ',';
    }
    return true;
}

// https://url.spec.whatwg.org/#string-utf-8-percent-encode
void percent_encode_append(std::string& out, std::string_view bytes, EncodeSet set)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (char ch : bytes) {
        // Unsigned, or a byte such as 0xC3 could be negative and index outside kHex.
        auto b = static_cast<unsigned char>(ch);
        if (!in_encode_set(b, set)) {
            out += ch;
            continue;
        }
        out += '%';
        out += kHex[b >> 4];
        out += kHex[b & 0xF];
    }
}

// https://url.spec.whatwg.org/#percent-decode
std::string percent_decode(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && is_ascii_hex_digit(text[i + 1])
            && is_ascii_hex_digit(text[i + 2])) {
            out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
            // Skips the two digits, so text is decoded once: "%2541" gives "%41", not "A".
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

} // namespace velmo::url
