#include "config/EmbeddedContext.h"

#include "config/BuiltinServiceGroup.h"

namespace velmo::config {

EmbeddedContext build_embedded_context(std::span<const std::string_view> program_commands)
{
    auto manifest = build_permission_manifest(program_commands);
    auto capability = build_capability(program_commands);
    auto access = resolve_access_table(capability, manifest, builtin_service_groups());
    return {build_app_config(), std::move(manifest), std::move(capability), std::move(access)};
}

} // namespace velmo::config
