#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velmo::config {

// The shell's own page services that the program opens to the panel, by
// role. Each is named "shell.<role>.<operation>". Window and web-view
// services only read state, apart from the maximisation and developer-tools
// toggles: page script may not move, resize, close, create or retitle
// anything.
struct BuiltinServiceGroup {
    std::string_view role;
    std::span<const std::string_view> operations;

    // What a page invokes an operation of the role by, and all of them.
    std::string name(std::string_view operation) const;
    std::vector<std::string> names() const;
};

// The operations of each role, as the capability grants them.
namespace builtin_operations {

// clang-format off
inline constexpr std::string_view kApp[] = {
    "name", "version", "identifier", "shell_version", "package_kind", "supports_multiple_windows",
    "register_listener", "remove_listener",
};

inline constexpr std::string_view kEvent[] = {"emit", "emit_to", "listen", "unlisten"};

inline constexpr std::string_view kImage[] = {"from_bytes", "from_path", "from_rgba", "rgba", "size"};

inline constexpr std::string_view kMenu[] = {
    "new", "create_default", "append", "prepend", "insert", "remove", "remove_at", "items", "get", "popup",
    "text", "set_text", "is_enabled", "set_enabled", "is_checked", "set_checked", "set_accelerator",
    "set_icon", "set_as_app_menu", "set_as_window_menu",
    // Menu roles that only other platforms have.
    "set_as_help_menu", "set_as_services_menu",
};

inline constexpr std::string_view kPath[] = {
    "resolve_directory", "resolve", "normalize", "join", "dirname", "basename", "extname", "is_absolute",
};

inline constexpr std::string_view kResources[] = {"close"};

inline constexpr std::string_view kTray[] = {
    "new", "find", "remove", "set_icon", "set_menu", "set_title", "set_tooltip", "set_visible",
    "set_icon_as_template", "set_menu_on_left_click", "set_temp_dir", "set_theme_icon",
};

inline constexpr std::string_view kWebview[] = {"list", "position", "size", "toggle_devtools"};

inline constexpr std::string_view kWindow[] = {
    "list",
    // state
    "is_focused", "is_visible", "is_enabled", "is_maximized", "is_minimized", "is_fullscreen", "is_decorated",
    "is_resizable", "is_closable", "is_maximizable", "is_minimizable", "is_always_on_top",
    // geometry
    "inner_position", "outer_position", "inner_size", "outer_size", "scale_factor",
    // monitors and pointer
    "current_monitor", "primary_monitor", "available_monitors", "monitor_from_point", "cursor_position",
    "title", "theme",
    // identifiers that only other platforms have
    "activity_name", "scene_identifier",
    // the toggle that drag regions use
    "toggle_maximize",
};
// clang-format on

} // namespace builtin_operations

inline constexpr std::array<BuiltinServiceGroup, 9> kBuiltinServiceGroups = {{
    {"app", builtin_operations::kApp},
    {"event", builtin_operations::kEvent},
    {"image", builtin_operations::kImage},
    {"menu", builtin_operations::kMenu},
    {"path", builtin_operations::kPath},
    {"resources", builtin_operations::kResources},
    {"tray", builtin_operations::kTray},
    {"webview", builtin_operations::kWebview},
    {"window", builtin_operations::kWindow},
}};

// "shell.<role>.<operation>"
std::string builtin_service_name(std::string_view role, std::string_view operation);

// Whether the grants list the operation under the role; the shell checks its
// own table of services against this when it is compiled.
constexpr bool is_builtin_service(std::string_view role, std::string_view operation)
{
    for (const auto& group : kBuiltinServiceGroups) {
        if (group.role != role)
            continue;
        for (std::string_view listed : group.operations) {
            if (listed == operation)
                return true;
        }
    }
    return false;
}

std::span<const BuiltinServiceGroup> builtin_service_groups();

// Every built-in service of every group, qualified.
std::vector<std::string> builtin_service_names();

} // namespace velmo::config
