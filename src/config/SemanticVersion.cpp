#include "config/SemanticVersion.h"

#include <charconv>

namespace velmo::config {

namespace {

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}
bool is_identifier_char(char c)
{
    return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

// A numeric field: digits, no leading zero unless it is "0".
bool parse_number(std::string_view text, std::uint64_t& out)
{
    if (text.empty() || (text.size() > 1 && text[0] == '0'))
        return false;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size();
}

// Dot-separated, non-empty identifiers; pre-release numbers have no leading zero.
bool valid_identifiers(std::string_view text, bool numeric_without_leading_zero)
{
    while (true) {
        std::size_t dot = text.find('.');
        std::string_view identifier = text.substr(0, dot);
        if (identifier.empty())
            return false;
        bool all_digits = true;
        for (char c : identifier) {
            if (!is_identifier_char(c))
                return false;
            all_digits = all_digits && is_digit(c);
        }
        if (numeric_without_leading_zero && all_digits && identifier.size() > 1 && identifier[0] == '0')
            return false;
        if (dot == std::string_view::npos)
            return true;
        text.remove_prefix(dot + 1);
    }
}

} // namespace

Result<SemanticVersion> SemanticVersion::parse(std::string_view text)
{
    auto bad = [&] { return fail("invalid semantic version \"" + std::string(text) + "\""); };
    SemanticVersion version;
    std::string_view rest = text;
    if (std::size_t plus = rest.find('+'); plus != std::string_view::npos) {
        version.build = std::string(rest.substr(plus + 1));
        if (!valid_identifiers(version.build, false))
            return bad();
        rest = rest.substr(0, plus);
    }
    if (std::size_t dash = rest.find('-'); dash != std::string_view::npos) {
        version.pre_release = std::string(rest.substr(dash + 1));
        if (!valid_identifiers(version.pre_release, true))
            return bad();
        rest = rest.substr(0, dash);
    }
    std::size_t first = rest.find('.');
    std::size_t second = first == std::string_view::npos ? first : rest.find('.', first + 1);
    if (second == std::string_view::npos)
        return bad();
    if (!parse_number(rest.substr(0, first), version.major)
        || !parse_number(rest.substr(first + 1, second - first - 1), version.minor)
        || !parse_number(rest.substr(second + 1), version.patch))
        return bad();
    return version;
}

} // namespace velmo::config
