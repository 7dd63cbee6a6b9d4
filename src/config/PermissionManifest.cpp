#include "config/PermissionManifest.h"

namespace velmo::config {

const Permission* PermissionManifest::find(std::string_view identifier) const
{
    for (const auto& permission : permissions) {
        if (permission.identifier == identifier)
            return &permission;
    }
    return nullptr;
}

std::string permission_identifier(std::string_view verb, std::string_view command)
{
    std::string identifier(verb);
    identifier += '-';
    for (char c : command)
        identifier += c == '_' ? '-' : c;
    return identifier;
}

PermissionManifest build_permission_manifest(std::span<const std::string_view> program_commands)
{
    PermissionManifest manifest;
    for (std::string_view command : program_commands)
        manifest.permissions.push_back({permission_identifier("allow", command), {std::string(command)}, {}});
    for (std::string_view command : program_commands)
        manifest.permissions.push_back({permission_identifier("deny", command), {}, {std::string(command)}});
    return manifest;
}

} // namespace velmo::config
