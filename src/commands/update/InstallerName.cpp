#include "commands/update/InstallerName.h"

#include <array>
#include <utility>

namespace velmo::commands {

namespace {

bool is_kept(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.'
        || c == '_';
}

char ascii_lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool ends_with_ignoring_case(std::string_view text, std::string_view lower_suffix)
{
    if (text.size() < lower_suffix.size())
        return false;
    std::string_view tail = text.substr(text.size() - lower_suffix.size());
    for (std::size_t i = 0; i < tail.size(); ++i) {
        if (ascii_lower(tail[i]) != lower_suffix[i])
            return false;
    }
    return true;
}

std::string_view last_component(std::string_view filename)
{
    std::size_t separator = filename.find_last_of("/\\");
    return separator == std::string_view::npos ? filename : filename.substr(separator + 1);
}

std::string_view strip_dots(std::string_view name)
{
    std::size_t first = name.find_first_not_of('.');
    if (first == std::string_view::npos)
        return {};
    std::size_t last = name.find_last_not_of('.');
    return name.substr(first, last - first + 1);
}

} // namespace

std::optional<InstallerKind> installer_kind(std::string_view name)
{
    static constexpr std::array<std::pair<std::string_view, InstallerKind>, 4> endings {{
        {".exe", InstallerKind::Exe},
        {".msi", InstallerKind::Msi},
        {".appimage", InstallerKind::AppImage},
        {".deb", InstallerKind::Deb},
    }};
    for (const auto& [ending, kind] : endings) {
        if (ends_with_ignoring_case(name, ending))
            return kind;
    }
    return std::nullopt;
}

Result<InstallerName> sanitise_installer_name(std::string_view filename)
{
    // Byte by byte: every byte of a multi-byte UTF-8 character is >= 0x80 and
    // so dropped, which drops the whole character.
    std::string kept;
    for (char c : last_component(filename)) {
        if (is_kept(c))
            kept.push_back(c);
    }
    std::string_view name = strip_dots(kept);
    if (name.empty() || name.size() > kMaxInstallerNameLength)
        return fail(std::string("bad installer name"));
    std::optional<InstallerKind> kind = installer_kind(name);
    if (!kind)
        return fail(std::string("unsupported installer kind"));
    return InstallerName {std::string(name), *kind};
}

} // namespace velmo::commands
