#include "config/AccessTable.h"

#include "config/BuiltinCommands.h"
#include "config/Capability.h"
#include "config/GlobPattern.h"
#include "config/PermissionManifest.h"

#include <algorithm>

namespace velmo::config {

namespace {

bool context_matches(const ExecutionContext& context, const Caller& caller)
{
    if (std::holds_alternative<LocalCaller>(caller))
        return std::holds_alternative<LocalContext>(context);
    if (const auto* remote_caller = std::get_if<RemoteCaller>(&caller)) {
        const auto* remote = std::get_if<RemoteContext>(&context);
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

bool entry_matches(const GrantEntry& entry, const AccessRequest& request)
{
    if (!context_matches(entry.context, request.caller))
        return false;
    return any_glob_matches(entry.webview_labels, request.webview_label)
        || any_glob_matches(entry.window_labels, request.window_label);
}

std::vector<GrantEntry> entries_for(const Capability& capability, const std::vector<url::URLPattern>& patterns)
{
    std::vector<GrantEntry> entries;
    auto add = [&](ExecutionContext context) {
        entries.push_back({std::move(context), capability.window_labels, capability.webview_labels, std::nullopt});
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

std::optional<std::vector<const GrantEntry*>> AccessTable::decide(const AccessRequest& request) const
{
    auto allowed = m_allowed.find(request.command);
    if (allowed == m_allowed.end())
        return std::nullopt;
    if (auto denied = m_denied.find(request.command); denied != m_denied.end()) {
        for (const auto& entry : denied->second) {
            if (entry_matches(entry, request))
                return std::nullopt;
        }
    }
    std::vector<const GrantEntry*> matched;
    for (const auto& entry : allowed->second) {
        if (entry_matches(entry, request))
            matched.push_back(&entry);
    }
    if (matched.empty())
        return std::nullopt;
    return matched;
}

std::string refusal_text(std::string_view command)
{
    return "Command " + std::string(command) + " not allowed by ACL";
}

AccessTable resolve_access_table(const Capability& capability, const PermissionManifest& manifest,
                                 std::span<const BuiltinCommandGroup> builtins)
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
        auto group = std::find_if(builtins.begin(), builtins.end(),
                                  [&](const BuiltinCommandGroup& g) { return g.role == role; });
        if (group == builtins.end())
            broken_invariant("a capability grants a built-in role that the shell does not have");
        for (const auto& command : group->commands())
            grant(allowed, command, entries);
    }
    return AccessTable(std::move(allowed), std::move(denied));
}

} // namespace velmo::config
