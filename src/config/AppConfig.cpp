#include "config/AppConfig.h"

#include "config/BuildSettings.h"

namespace velmo::config {

namespace {

constexpr const char* kProductName = "Velmo-water-utilities";

SemanticVersion version()
{
    auto parsed = SemanticVersion::parse(kVersion);
    if (!parsed)
        broken_invariant("the program's version (project(VERSION)) is not a semantic version");
    return *parsed;
}

} // namespace

AppConfig build_app_config()
{
    AppConfig config;
    config.identity = {kProductName, std::string(kVersion), version(), std::string(kAppIdentifier)};
    config.package = {kProductName, version(), {"Velmo"}, "Velmo desktop standalone \u2014 water-utilities"};
    config.content.frontend_directory = "../dist-stub";
    config.content.embedded_asset_keys = {"/index.html"};
    config.page.inject_global_api = true;
    config.packaging.icons = {
        "icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.png", "icons/icon.ico",
    };
    config.packaging.default_window_icon = "icons/32x32.png";
    return config;
}

} // namespace velmo::config
