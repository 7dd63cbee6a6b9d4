#pragma once

#include <string_view>

namespace velmo::app {

// What this executable was built with (see the README's build settings).
// The real program and each of the tests' variants get definitions of their
// own (velmo_add_desktop in src/app/CMakeLists.txt).
extern const std::string_view kPanelAddress;    // VELMO_PANEL_URL
extern const std::string_view kUpdatePublicKey; // VELMO_UPDATE_PUBLIC_KEY; empty: none

} // namespace velmo::app
