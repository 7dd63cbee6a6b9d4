#include "config/BuiltinServiceGroup.h"
#include "config/PermissionManifest.h"

#include <gtest/gtest.h>

#include "ProgramCommandNames.h"

#include <map>
#include <set>

namespace velmo::config {
namespace {

TEST(PermissionManifest, TwoPermissionsPerCommand)
{
    const auto manifest = build_permission_manifest(kProgramCommands);
    const std::map<std::string, std::string> commands = {
        {"velmo-update-begin", "velmo_update_begin"},
        {"velmo-update-chunk", "velmo_update_chunk"},
        {"velmo-update-install", "velmo_update_install"},
        {"tts-available", "tts_available"},
        {"tts-speak", "tts_speak"},
        {"tts-stop", "tts_stop"},
    };
    EXPECT_EQ(manifest.permissions.size(), 12u);
    for (const auto& [suffix, command] : commands) {
        const Permission* allow = manifest.find("allow-" + suffix);
        const Permission* deny = manifest.find("deny-" + suffix);
        ASSERT_TRUE(allow && deny) << suffix;
        EXPECT_EQ(allow->allowed_commands, std::vector<std::string> {command});
        EXPECT_TRUE(allow->denied_commands.empty());
        EXPECT_TRUE(deny->allowed_commands.empty());
        EXPECT_EQ(deny->denied_commands, std::vector<std::string> {command});
    }
}

TEST(BuiltinServiceGroups, GroupsByRole)
{
    const std::map<std::string_view, std::size_t> expected = {
        {"app", 8},       {"event", 4}, {"image", 5},   {"menu", 22},   {"path", 8},
        {"resources", 1}, {"tray", 12}, {"webview", 4}, {"window", 28},
    };
    std::map<std::string_view, std::size_t> actual;
    for (const auto& group : builtin_service_groups())
        actual[group.role] = group.operations.size();
    EXPECT_EQ(actual, expected);

    const auto names = builtin_service_names();
    EXPECT_EQ(names.size(), 92u);
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), names.size()) << "duplicate names";
    for (const auto& group : builtin_service_groups()) {
        for (std::string_view operation : group.operations) {
            EXPECT_EQ(operation.find_first_not_of("abcdefghijklmnopqrstuvwxyz_"), std::string_view::npos) << operation;
        }
    }
}

TEST(BuiltinServiceGroups, HoldsWhatTheShellImplements)
{
    const auto names = builtin_service_names();
    const std::set<std::string> all(names.begin(), names.end());
    for (const char* name : {
             "shell.app.name",
             "shell.app.version",
             "shell.app.identifier",
             "shell.app.shell_version",
             "shell.event.emit",
             "shell.event.emit_to",
             "shell.event.listen",
             "shell.event.unlisten",
             "shell.window.title",
             "shell.window.is_maximized",
             "shell.window.is_focused",
             "shell.window.is_visible",
             "shell.window.is_decorated",
             "shell.window.is_resizable",
             "shell.window.inner_size",
             "shell.window.outer_size",
             "shell.window.scale_factor",
             "shell.window.toggle_maximize",
             "shell.webview.size",
             "shell.webview.position",
         }) {
        EXPECT_TRUE(all.count(name)) << name;
    }
}

// Page script may read window and web-view state and use the two toggles,
// nothing that changes a window otherwise.
TEST(BuiltinServiceGroups, WindowsAndWebViewsAreReadOnly)
{
    const std::set<std::string_view> toggles = {"toggle_maximize", "toggle_devtools"};
    const std::string_view changing[] = {
        "set_",       "close",  "create", "destroy", "move",     "resize",   "show", "hide",  "minimize", "maximize",
        "unmaximize", "center", "focus",  "start_",  "request_", "reparent", "new",  "print", "reload",   "navigate"};
    for (const auto& group : builtin_service_groups()) {
        if (group.role != "window" && group.role != "webview")
            continue;
        for (std::string_view operation : group.operations) {
            if (toggles.count(operation))
                continue;
            for (std::string_view verb : changing)
                EXPECT_FALSE(operation.starts_with(verb)) << group.role << "." << operation;
        }
    }
}

} // namespace
} // namespace velmo::config
