#pragma once

// ASCII classes that the URL parser and the host parser test bytes against.
// The parser works on UTF-8 bytes: every byte of a multi-byte sequence is
// >= 0x80, so it never falls into any of these classes by accident.

#include <string_view>

namespace velmo::url {

constexpr bool is_ascii_digit(int c)
{
    return c >= '0' && c <= '9';
}
constexpr bool is_ascii_hex_digit(int c)
{
    return is_ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
constexpr bool is_ascii_upper_alpha(int c)
{
    return c >= 'A' && c <= 'Z';
}
constexpr bool is_ascii_alpha(int c)
{
    return is_ascii_upper_alpha(c) || (c >= 'a' && c <= 'z');
}
constexpr bool is_ascii_alphanumeric(int c)
{
    return is_ascii_alpha(c) || is_ascii_digit(c);
}
constexpr char to_ascii_lower(char c)
{
    return is_ascii_upper_alpha(c) ? static_cast<char>(c - 'A' + 'a') : c;
}
constexpr int hex_value(int c)
{
    if (is_ascii_digit(c))
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return c - 'A' + 10;
}

constexpr bool is_c0_control_or_space(int c)
{
    return c >= 0 && c <= 0x20;
}
constexpr bool is_ascii_tab_or_newline(int c)
{
    return c == '\t' || c == '\n' || c == '\r';
}

constexpr bool is_forbidden_host_code_point(int c)
{
    switch (c) {
    case 0x00:
    case '\t':
    case '\n':
    case '\r':
    case ' ':
    case '#':
    case '/':
    case ':':
    case '<':
    case '>':
    case '?':
    case '@':
    case '[':
    case '\\':
    case ']':
    case '^':
    case '|':
        return true;
    default:
        return false;
    }
}

constexpr bool is_forbidden_domain_code_point(int c)
{
    return is_forbidden_host_code_point(c) || (c >= 0 && c <= 0x1F) || c == '%' || c == 0x7F;
}

// "C:" or "C|".
constexpr bool is_windows_drive_letter(std::string_view s)
{
    return s.size() == 2 && is_ascii_alpha(s[0]) && (s[1] == ':' || s[1] == '|');
}
constexpr bool is_normalized_windows_drive_letter(std::string_view s)
{
    return s.size() == 2 && is_ascii_alpha(s[0]) && s[1] == ':';
}
// "C:", "C:/x", "C|?q": a drive letter that a path, query or fragment follows.
constexpr bool starts_with_windows_drive_letter(std::string_view s)
{
    if (s.size() < 2 || !is_windows_drive_letter(s.substr(0, 2)))
        return false;
    if (s.size() == 2)
        return true;
    char third = s[2];
    return third == '/' || third == '\\' || third == '?' || third == '#';
}

} // namespace velmo::url
