#pragma once

#include "base/Result.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace velmo::commands {

// The installer formats the shell accepts, told apart by the name's ending.
enum class InstallerKind { Exe, Msi, AppImage, Deb };

struct InstallerName {
    std::string name; // safe as a single path component, case kept
    InstallerKind kind;
};

inline constexpr std::size_t kMaxInstallerNameLength = 128;

// Reduces a page-supplied file name to its last component made only of ASCII
// letters, digits, "-", "." and "_", without leading or trailing dots.
// Fails with "bad installer name" or "unsupported installer kind".
Result<InstallerName> sanitise_installer_name(std::string_view filename);

// The kind whose ending `name` has, ignoring the case of ASCII letters.
std::optional<InstallerKind> installer_kind(std::string_view name);

} // namespace velmo::commands
