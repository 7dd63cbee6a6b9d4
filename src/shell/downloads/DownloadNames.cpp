#include "shell/downloads/DownloadNames.h"

#include "base/Utf8.h"

#include <glib.h>

namespace velmo::shell {

namespace {

// The first `bytes` bytes of text, without a cut-off character at the end.
std::string_view utf8_prefix(std::string_view text, std::size_t bytes)
{
    if (text.size() <= bytes)
        return text;
    while (bytes > 0 && is_utf8_continuation_byte(text[bytes]))
        --bytes;
    return text.substr(0, bytes);
}

// Where the extension begins ("report.csv" -> ".csv"); npos without one.
// A name that is only an extension (".csv") has none.
std::size_t extension_start(std::string_view name)
{
    auto dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0)
        return std::string_view::npos;
    return dot;
}

// Whether a character would make a shown name say something other than the
// name: it is invisible, moves text about or breaks the line.
bool misleads(char32_t c)
{
    // Zero-width non-joiner and joiner shape Persian words and move nothing.
    if (c == U'\u200C' || c == U'\u200D')
        return false;
    switch (g_unichar_type(c)) {
    case G_UNICODE_CONTROL:
    case G_UNICODE_FORMAT:
    case G_UNICODE_LINE_SEPARATOR:
    case G_UNICODE_PARAGRAPH_SEPARATOR:
        return true;
    default:
        return false;
    }
}

} // namespace

std::string plain_file_name(std::string_view suggested)
{
    if (auto slash = suggested.find_last_of('/'); slash != std::string_view::npos)
        suggested.remove_prefix(slash + 1);
    std::string name;
    for (std::size_t at = 0; at < suggested.size();) {
        const CodePointAt read = code_point_at(suggested, at);
        const std::string_view bytes = suggested.substr(at, read.length);
        at += read.length;
        if (read.well_formed && misleads(read.code_point))
            name += '_';
        else if (bytes == "." && name.empty())
            continue;
        else
            name += bytes; // an ill-formed byte stays: file names are bytes
    }
    if (name.empty())
        return "download";
    // Keep the extension when the name must be shortened.
    if (name.size() > kMaxFileNameBytes)
        return numbered_file_name(name, 0);
    return name;
}

std::string numbered_file_name(std::string_view name, unsigned n)
{
    auto dot = extension_start(name);
    std::string_view stem = name.substr(0, dot);
    std::string_view extension = dot == std::string_view::npos ? std::string_view {} : name.substr(dot);
    std::string suffix = n == 0 ? std::string {} : " (" + std::to_string(n) + ")";
    if (extension.size() + suffix.size() >= kMaxFileNameBytes)
        extension = utf8_prefix(extension, kMaxFileNameBytes / 2);
    std::size_t room = kMaxFileNameBytes - extension.size() - suffix.size();
    std::string result(utf8_prefix(stem, room));
    if (result.empty())
        result = "download";
    return result + suffix + std::string(extension);
}

std::optional<std::string> first_free_file_name(
    std::string_view name, const std::function<bool(const std::string&)>& taken, unsigned max_tries)
{
    for (unsigned n = 0; n < max_tries; ++n) {
        auto candidate = numbered_file_name(name, n);
        if (!taken(candidate))
            return candidate;
    }
    return std::nullopt;
}

} // namespace velmo::shell
