#pragma once

#include "api/Invocation.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

namespace velmo::shell {

class ServiceHost;
class ShellWindow;

// The document a call came from.
struct CallerDocument {
    ShellWindow& window;
    std::uint64_t document_id;
};

// The shell's own page services: application information, events and
// read-only window and web-view queries. They are reached through the same
// access check as the program's commands, and none of them changes a window
// beyond the maximisation toggle.
class BuiltinServices {
public:
    BuiltinServices();

    // Answers and returns true when `invocation` names a service of the shell.
    bool handle(ServiceHost& host, const CallerDocument& caller, api::Invocation& invocation) const;

    using Service = void (*)(ServiceHost&, const CallerDocument&, api::Invocation&);

private:
    std::unordered_map<std::string, Service> m_services; // by qualified name
};

// The version of the shell layer itself, as the page can read it.
inline constexpr std::string_view kShellVersion = "1.0.0";

} // namespace velmo::shell
