#pragma once

#include "config/AccessTable.h"
#include "config/AppConfig.h"
#include "config/Capability.h"
#include "config/PermissionManifest.h"

#include <span>
#include <string_view>

namespace velmo::config {

// Everything the shell is built from, fixed when the program is built. The
// shell owns it for the life of the process and only reads it.
struct EmbeddedContext {
    AppConfig config;
    PermissionManifest manifest;
    Capability capability;
    AccessTable access;
};

// Call once, at start-up. `program_commands` are the names the program's
// command handler dispatches (the layer above this one keeps that table);
// each is granted to the main window like the shell's built-ins.
EmbeddedContext build_embedded_context(std::span<const std::string_view> program_commands);

} // namespace velmo::config
