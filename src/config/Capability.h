#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velmo::config {

// A grant of permissions to some windows, for pages of some origins.
struct Capability {
    std::vector<std::string> window_labels;      // glob patterns
    std::vector<std::string> webview_labels;     // glob patterns
    bool local_pages = false;                    // the shell's own embedded pages
    std::vector<std::string> remote_urls;        // URL pattern constructor strings
    std::vector<std::string> permissions;        // identifiers in the program's manifest
    std::vector<std::string_view> builtin_roles; // roles whose built-in services are all granted
};

// The program's one capability: the main window, for the shell's own pages
// and the product's https origins, with the allow- permission of each of
// `program_commands`.
Capability build_capability(std::span<const std::string_view> program_commands);

} // namespace velmo::config
