#pragma once

#include <string_view>

namespace velmo::config {

// Fixed when the program is built (see the README's build settings); the
// build generates their definitions (cmake/BuildSettings.cmake).
extern const std::string_view kAppHost;       // VELMO_APP_HOST
extern const std::string_view kProductDomain; // VELMO_PRODUCT_DOMAIN
// The application id: the program's identifier, and the name of its desktop
// entry, icons and metadata; one value, so the desktop can match them.
extern const std::string_view kAppIdentifier; // VELMO_APP_ID
// The program's version, written only in the top-level project(VERSION):
// what pages read from shell.app.version, and what the package, its
// metadata, the manual page and the changelog say.
extern const std::string_view kVersion;
// The name the program's releases go by (the project's, the package's):
// what the vendor signs an installer as, with its version.
extern const std::string_view kReleaseName;

} // namespace velmo::config
