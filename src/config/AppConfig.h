#pragma once

#include "config/SemanticVersion.h"

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace velmo::config {

// The configuration the program carries inside itself. Built once from
// constants by build_app_config(); nothing in it comes from the environment.

struct Identity {
    std::string product_name;
    std::string version;
    SemanticVersion semantic_version;
    std::string identifier;
};

// What the shell's application-information queries answer from.
struct PackageInfo {
    std::string name;
    SemanticVersion version;
    std::vector<std::string> authors;
    std::string description;
};

struct ContentSettings {
    std::string frontend_directory;                // relative to the configuration's directory
    std::optional<std::string> development_server; // none: pages come from the embedded assets
    std::vector<std::string> embedded_asset_keys;
    std::vector<std::string> content_security_hashes;
};

// A window the shell would open by itself. The program declares none: the
// start-up hook creates the only window.
struct WindowDeclaration {
    std::string label;
};

enum class IsolationLayer { None };

struct PagePreparation {
    bool inject_global_api = false;                     // expose the page-side invoke function as a global
    std::optional<std::string> content_security_policy; // none: the shell adds no policy
    bool freeze_prototype = false;
    IsolationLayer isolation = IsolationLayer::None;
    std::vector<std::pair<std::string, std::string>> extra_headers;
    std::vector<std::string> file_access_scope; // empty: no local file is reachable
};

struct Packaging {
    std::vector<std::string> icons;  // in order
    std::string default_window_icon; // 32 by 32 RGBA, for windows that set no icon
};

struct AppConfig {
    Identity identity;
    PackageInfo package;
    ContentSettings content;
    std::vector<WindowDeclaration> windows;
    PagePreparation page;
    bool identifier_as_unique_id = false; // off: every start is its own instance
    Packaging packaging;
    std::optional<std::string> tray_icon;
    std::map<std::string, std::map<std::string, std::string>> plugins; // per plugin, its settings
};

AppConfig build_app_config();

} // namespace velmo::config
