#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velmo::config {

// A named unit of grant: the commands it lets through and those it shuts out.
struct Permission {
    std::string identifier;
    std::vector<std::string> allowed_commands;
    std::vector<std::string> denied_commands;
};

// The program's own permissions: an "allow-" and a "deny-" one per command.
// There is no default set: a permission takes effect only when a capability
// names it.
struct PermissionManifest {
    std::vector<Permission> permissions;

    const Permission* find(std::string_view identifier) const;
};

// "allow-" or "deny-" and the command name with "_" written as "-":
// ("allow", "tts_speak") -> "allow-tts-speak".
std::string permission_identifier(std::string_view verb, std::string_view command);

// `program_commands`: the commands the program can dispatch, each of which
// gets its pair of permissions.
PermissionManifest build_permission_manifest(std::span<const std::string_view> program_commands);

} // namespace velmo::config
