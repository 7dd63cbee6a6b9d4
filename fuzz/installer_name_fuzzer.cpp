// Whatever name a page sends, an accepted installer name is one safe path
// component: only the kept characters, no separators, no leading or trailing
// dot (so never "." or ".."), at most 128 bytes, with a known ending.

#include "commands/update/InstallerName.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace {

bool is_kept(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.'
        || c == '_';
}

[[noreturn]] void broken(const char* what)
{
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace velmo::commands;
    const std::string_view filename(reinterpret_cast<const char*>(data), size);
    const auto result = sanitise_installer_name(filename);
    if (!result.ok()) {
        if (result.error() != "bad installer name" && result.error() != "unsupported installer kind")
            broken("unexpected failure text");
        return 0;
    }

    const std::string_view name = result->name;
    if (name.empty() || name.size() > kMaxInstallerNameLength)
        broken("length out of bounds");
    for (char c : name) {
        if (!is_kept(c))
            broken("a character outside the kept set");
    }
    if (name.find_first_of("/\\") != std::string_view::npos)
        broken("a path separator");
    if (name.front() == '.' || name.back() == '.')
        broken("a leading or trailing dot");
    if (installer_kind(name) != result->kind)
        broken("kind does not match the ending");
    // Every kept byte of the last component survives, in order.
    const std::size_t separator = filename.find_last_of("/\\");
    const std::string_view last = separator == std::string_view::npos ? filename : filename.substr(separator + 1);
    std::size_t at = 0;
    for (char c : last) {
        if (at < name.size() && c == name[at])
            ++at;
    }
    if (at != name.size())
        broken("not a subsequence of the last component");
    return 0;
}
