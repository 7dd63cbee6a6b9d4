#include "config/BuiltinServiceGroup.h"

namespace velmo::config {

std::string builtin_service_name(std::string_view role, std::string_view operation)
{
    std::string name = "shell.";
    name += role;
    name += '.';
    name += operation;
    return name;
}

std::string BuiltinServiceGroup::name(std::string_view operation) const
{
    return builtin_service_name(role, operation);
}

std::vector<std::string> BuiltinServiceGroup::names() const
{
    std::vector<std::string> names;
    for (std::string_view operation : operations)
        names.push_back(name(operation));
    return names;
}

std::span<const BuiltinServiceGroup> builtin_service_groups()
{
    return kBuiltinServiceGroups;
}

std::vector<std::string> builtin_service_names()
{
    std::vector<std::string> names;
    for (const auto& group : kBuiltinServiceGroups) {
        for (auto& name : group.names())
            names.push_back(std::move(name));
    }
    return names;
}

} // namespace velmo::config
