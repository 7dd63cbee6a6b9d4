#include "commands/update/InstallerRelease.h"

#include "config/BuildSettings.h"

#include <algorithm>
#include <charconv>
#include <sys/utsname.h>

namespace velmo::commands {

namespace {

// The words of `text` between single spaces; none when two spaces meet or
// a space starts or ends it.
std::optional<std::vector<std::string_view>> words(std::string_view text, char separator)
{
    std::vector<std::string_view> found;
    for (std::size_t start = 0;;) {
        const std::size_t end = text.find(separator, start);
        const std::string_view word = text.substr(start, end == std::string_view::npos ? end : end - start);
        if (word.empty())
            return std::nullopt;
        found.push_back(word);
        if (end == std::string_view::npos)
            return found;
        start = end + 1;
    }
}

// Number by number; the shorter one goes on with zeros.
bool newer(const std::vector<std::uint64_t>& candidate, const std::vector<std::uint64_t>& running)
{
    for (std::size_t i = 0; i < std::max(candidate.size(), running.size()); ++i) {
        const std::uint64_t a = i < candidate.size() ? candidate[i] : 0;
        const std::uint64_t b = i < running.size() ? running[i] : 0;
        if (a != b)
            return a > b;
    }
    return false;
}

std::string machine()
{
    struct utsname system {};
    if (::uname(&system) != 0)
        return {};
    return system.machine;
}

} // namespace

const RunningRelease& running_release()
{
    static const RunningRelease release {std::string(config::kReleaseName), std::string(config::kVersion), machine()};
    return release;
}

std::optional<std::vector<std::uint64_t>> parse_release_version(std::string_view text)
{
    const auto parts = words(text, '.');
    if (!parts)
        return std::nullopt;
    std::vector<std::uint64_t> numbers;
    for (std::string_view part : *parts) {
        std::uint64_t number = 0;
        const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), number);
        if (error != std::errc {} || end != part.data() + part.size())
            return std::nullopt;
        numbers.push_back(number);
    }
    return numbers;
}

bool is_update(std::string_view trusted_comment, const RunningRelease& running)
{
    const auto said = words(trusted_comment, ' ');
    if (!said || said->size() != 3 || (*said)[0] != running.name || (*said)[2] != running.machine)
        return false;
    const auto candidate = parse_release_version((*said)[1]);
    const auto current = parse_release_version(running.version);
    return candidate && current && newer(*candidate, *current);
}

} // namespace velmo::commands
