#pragma once

// Which release a signed installer may be. A signature binds bytes, not a
// version: a page (or its process) could otherwise hand the shell any
// installer the vendor ever signed, an old one with a known hole included.
// So the vendor signs, as the signature's trusted comment, what the
// installer is, and only a newer release of this program for this machine
// is started.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmo::commands {

inline constexpr std::string_view kNotAnUpdate = "not an update for this program";

// The release that runs: the name its releases are signed under, its
// version, and the machine as `uname -m` says it.
struct RunningRelease {
    std::string name;
    std::string version;
    std::string machine;
};

// This program's; the machine is read once.
const RunningRelease& running_release();

// A release's version: one or more decimal numbers between dots ("2.0",
// "1.10.3"); nothing else ("2.0-rc1", "v2", "2..0", "") is one.
std::optional<std::vector<std::uint64_t>> parse_release_version(std::string_view text);

// Whether the trusted comment reads "<name> <version> <machine>", one space
// between the words and nothing around them, with the running release's
// name and machine and a newer version. Versions are compared number by
// number, a missing number counting as 0: "2.0" is "2.0.0", and "1.10"
// comes after "1.9".
bool is_update(std::string_view trusted_comment, const RunningRelease& running);

} // namespace velmo::commands
