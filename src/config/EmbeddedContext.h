#pragma once

#include "config/AccessTable.h"
#include "config/AppConfig.h"
#include "config/Capability.h"
#include "config/PermissionManifest.h"

namespace velmo::config {

// Everything the shell is built from, fixed when the program is built. The
// shell owns it for the life of the process and only reads it.
struct EmbeddedContext {
    AppConfig config;
    PermissionManifest manifest;
    Capability capability;
    AccessTable access;
};

// Call once, at start-up.
EmbeddedContext build_embedded_context();

} // namespace velmo::config
