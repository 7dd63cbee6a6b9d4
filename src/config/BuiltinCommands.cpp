#include "config/BuiltinCommands.h"

namespace velmo::config {

std::string builtin_command_name(std::string_view role, std::string_view operation)
{
    std::string name = "shell.";
    name += role;
    name += '.';
    name += operation;
    return name;
}

std::string BuiltinCommandGroup::command(std::string_view operation) const
{
    return builtin_command_name(role, operation);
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
    return kBuiltinCommandGroups;
}

std::vector<std::string> builtin_commands()
{
    std::vector<std::string> names;
    for (const auto& group : kBuiltinCommandGroups) {
        for (auto& name : group.commands())
            names.push_back(std::move(name));
    }
    return names;
}

} // namespace velmo::config
