#include "config/AccessTable.h"

#include "config/BuiltinServiceGroup.h"
#include "config/Capability.h"
#include "config/GlobPattern.h"
#include "config/PermissionManifest.h"

#include <algorithm>

namespace velmo::config {

namespace {

bool context_matches(const ExecutionContext& execution_context, const Caller& caller)
{
    if (std::holds_alternative<LocalCaller>(caller))
        return std::holds_alternative<LocalContext>(execution_context);
    if (const auto* remote_caller = std::get_if<RemoteCaller>(&caller)) {
        const auto* remote = std::get_if<RemoteContext>(&execution_context);
        return remote && remote->pattern.matches(remote_caller->address);
    }
    // A document without an address of its own is nobody's page.
    return false;
}

bool any_glob_matches(const std::vector<std::string>& patterns, std::string_view label)
{
    return std::any_of(patterns.begin(), patterns.end(),
                       [&](const std::string& pattern) { return glob_matches(pattern, label); });
}

std::vector<GrantEntry> entries_for(const Capability& capability, const std::vector<url::URLPattern>& patterns)
{
    std::vector<GrantEntry> entries;
    auto add = [&](ExecutionContext execution_context) {
        entries.push_back({std::move(execution_context), capability.window_labels, capability.webview_labels});
    };
    if (capability.local_pages)
        add(LocalContext {});
    for (const auto& pattern : patterns)
        add(RemoteContext {pattern});
    return entries;
}

std::vector<url::URLPattern> compile_remote_patterns(const Capability& capability)
{
    std::vector<url::URLPattern> patterns;
    for (const auto& text : capability.remote_urls) {
        auto pattern = url::URLPattern::from_constructor_string(text);
        if (!pattern)
            broken_invariant(pattern.error().c_str());
        patterns.push_back(std::move(*pattern));
    }
    return patterns;
}

// A command granted twice by the capability still has one set of entries.
void grant(AccessTable::Map& map, const std::string& command, const std::vector<GrantEntry>& entries)
{
    map.try_emplace(command, entries);
}

} // namespace

bool GrantEntry::matches(const AccessRequest& request) const
{
    if (!context_matches(execution_context, request.caller))
        return false;
    return any_glob_matches(webview_labels, request.webview_label)
        || any_glob_matches(window_labels, request.window_label);
}

bool AccessTable::decide(const AccessRequest& request) const
{
    auto matching = [&](const Map& map) {
        auto found = map.find(request.command);
        return found != map.end()
            && std::any_of(found->second.begin(), found->second.end(),
                           [&](const GrantEntry& entry) { return entry.matches(request); });
    };
    return matching(m_allowed) && !matching(m_denied);
}

std::string refusal_text(std::string_view command)
{
    return "Command " + std::string(command) + " not allowed by ACL";
}

AccessTable resolve_access_table(const Capability& capability, const PermissionManifest& manifest,
                                 std::span<const BuiltinServiceGroup> builtins)
{
    const auto entries = entries_for(capability, compile_remote_patterns(capability));
    AccessTable::Map allowed;
    AccessTable::Map denied;
    for (const auto& identifier : capability.permissions) {
        const Permission* permission = manifest.find(identifier);
        if (!permission)
            broken_invariant("a capability grants a permission that the manifest does not declare");
        for (const auto& command : permission->allowed_commands)
            grant(allowed, command, entries);
        for (const auto& command : permission->denied_commands)
            grant(denied, command, entries);
    }
    for (std::string_view role : capability.builtin_roles) {
        auto group = std::find_if(builtins.begin(), builtins.end(), [&](const BuiltinServiceGroup& g) {
            return g.role == role;
        });
        if (group == builtins.end())
            broken_invariant("a capability grants a built-in role that the shell does not have");
        for (const auto& command : group->names())
            grant(allowed, command, entries);
    }
    return AccessTable(std::move(allowed), std::move(denied));
}

} // namespace velmo::config
