#include "config/BuiltinCommands.h"

#include <array>

namespace velmo::config {

namespace {

constexpr std::string_view kApp[] = {
    "name", "version", "identifier", "shell_version", "package_kind", "supports_multiple_windows",
    "register_listener", "remove_listener",
};

constexpr std::string_view kEvent[] = {"emit", "emit_to", "listen", "unlisten"};

constexpr std::string_view kImage[] = {"from_bytes", "from_path", "from_rgba", "rgba", "size"};

constexpr std::string_view kMenu[] = {
    "new", "create_default", "append", "prepend", "insert", "remove", "remove_at", "items", "get", "popup",
    "text", "set_text", "is_enabled", "set_enabled", "is_checked", "set_checked", "set_accelerator",
    "set_icon", "set_as_app_menu", "set_as_window_menu",
    // Menu roles that only other platforms have.
    "set_as_help_menu", "set_as_services_menu",
};

constexpr std::string_view kPath[] = {
    "resolve_directory", "resolve", "normalize", "join", "dirname", "basename", "extname", "is_absolute",
};

constexpr std::string_view kResources[] = {"close"};

constexpr std::string_view kTray[] = {
    "new", "find", "remove", "set_icon", "set_menu", "set_title", "set_tooltip", "set_visible",
    "set_icon_as_template", "set_menu_on_left_click", "set_temp_dir", "set_theme_icon",
};

constexpr std::string_view kWebview[] = {"list", "position", "size", "toggle_devtools"};

constexpr std::string_view kWindow[] = {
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

constexpr std::array<BuiltinCommandGroup, 9> kGroups = {{
    {"app", kApp},
    {"event", kEvent},
    {"image", kImage},
    {"menu", kMenu},
    {"path", kPath},
    {"resources", kResources},
    {"tray", kTray},
    {"webview", kWebview},
    {"window", kWindow},
}};

} // namespace

std::string BuiltinCommandGroup::command(std::string_view operation) const
{
    std::string name = "shell.";
    name += role;
    name += '.';
    name += operation;
    return name;
}

std::vector<std::string> BuiltinCommandGroup::commands() const
{
    std::vector<std::string> names;
    for (std::string_view operation : operations)
        names.push_back(command(operation));
    return names;
}

std::span<const BuiltinCommandGroup> builtin_command_groups()
{
    return kGroups;
}

std::vector<std::string> builtin_commands()
{
    std::vector<std::string> names;
    for (const auto& group : kGroups) {
        for (auto& name : group.commands())
            names.push_back(std::move(name));
    }
    return names;
}

} // namespace velmo::config
