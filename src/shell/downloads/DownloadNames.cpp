#include "shell/downloads/DownloadNames.h"

#include "base/Utf8.h"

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

} // namespace

std::string plain_file_name(std::string_view suggested)
{
    if (auto slash = suggested.find_last_of('/'); slash != std::string_view::npos)
        suggested.remove_prefix(slash + 1);
    std::string name;
    for (char c : suggested) {
        auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F)
            name += '_';
        else if (c == '.' && name.empty())
            continue;
        else
            name += c;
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

std::optional<std::string> first_free_file_name(std::string_view name, const std::function<bool(const std::string&)>& taken,
                                                unsigned max_tries)
{
    for (unsigned n = 0; n < max_tries; ++n) {
        auto candidate = numbered_file_name(name, n);
        if (!taken(candidate))
            return candidate;
    }
    return std::nullopt;
}

} // namespace velmo::shell
