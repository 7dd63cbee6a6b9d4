#pragma once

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
struct BuiltinCommandGroup {
    std::string_view role;
    std::span<const std::string_view> operations;

    std::string command(std::string_view operation) const;
    std::vector<std::string> commands() const;
};

std::span<const BuiltinCommandGroup> builtin_command_groups();

// Every built-in command of every group, qualified.
std::vector<std::string> builtin_commands();

} // namespace velmo::config
