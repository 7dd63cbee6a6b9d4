#include "config/Capability.h"

#include "config/BuildSettings.h"
#include "config/BuiltinServiceGroup.h"
#include "config/PermissionManifest.h"

namespace velmo::config {

Capability build_capability(std::span<const std::string_view> program_commands)
{
    Capability capability;
    capability.window_labels = {"main"};
    capability.local_pages = true;
    capability.remote_urls = {"https://" + std::string(kAppHost), "https://*." + std::string(kProductDomain)};
    // The deny- permissions stay out: nothing here is meant to be shut off.
    for (std::string_view command : program_commands)
        capability.permissions.push_back(permission_identifier("allow", command));
    for (const auto& group : builtin_service_groups())
        capability.builtin_roles.push_back(group.role);
    return capability;
}

} // namespace velmo::config
