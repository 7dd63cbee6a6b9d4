#pragma once

#include <string_view>

namespace velmo::config {

// Fixed when the program is built (see the README's build settings).
extern const std::string_view kAppHost;       // VELMO_APP_HOST
extern const std::string_view kProductDomain; // VELMO_PRODUCT_DOMAIN

} // namespace velmo::config
