#pragma once

#include "url/URL.h"
#include "url/URLPattern.h"

#include <map>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace velmo::config {

// Who is calling, as the shell learned it from the engine.
// clang-format off
struct LocalCaller {};                  // a page the shell serves from its embedded content
struct RemoteCaller { url::URL address; }; // any other page, with its document's address
struct OpaqueCaller {};                 // sandboxed or data: documents: no address stands for them
using Caller = std::variant<LocalCaller, RemoteCaller, OpaqueCaller>;

struct LocalContext {};
struct RemoteContext { url::URLPattern pattern; };
// clang-format on
using ExecutionContext = std::variant<LocalContext, RemoteContext>;

struct AccessRequest {
    std::string_view command;
    std::string_view window_label;
    std::string_view webview_label;
    const Caller& caller;
};

// No entry carries scope data for the command: no command of this program
// takes any, so a decision is a plain yes or no.
struct GrantEntry {
    ExecutionContext execution_context;
    std::vector<std::string> window_labels;  // glob patterns
    std::vector<std::string> webview_labels; // glob patterns

    // The caller's execution context agrees with the entry's, and the web view's or the
    // window's label matches one of the entry's patterns.
    bool matches(const AccessRequest&) const;
};

class AccessTable {
public:
    using Map = std::map<std::string, std::vector<GrantEntry>, std::less<>>;

    AccessTable(Map allowed, Map denied) : m_allowed(std::move(allowed)), m_denied(std::move(denied)) {}

    // Whether the call may go on to its handler: some allowed entry matches
    // it and no denied one does.
    bool decide(const AccessRequest&) const;

    const Map& allowed() const { return m_allowed; }
    const Map& denied() const { return m_denied; }

private:
    Map m_allowed;
    Map m_denied;
};

// "Command {name} not allowed by ACL"
std::string refusal_text(std::string_view command);

struct Capability;
struct PermissionManifest;
struct BuiltinServiceGroup;

// The capability resolved against the program's manifest and the shell's
// built-in services: each command it grants gets one entry per execution
// context (the local one first, then each remote pattern in order), all with
// the capability's labels. Build data that does not resolve is a broken
// invariant, not an error.
AccessTable resolve_access_table(const Capability&, const PermissionManifest&,
                                 std::span<const BuiltinServiceGroup> builtins);

} // namespace velmo::config
