#pragma once

#include <nlohmann/json_fwd.hpp>

#include <string_view>

namespace velmo::config {
struct Identity;
}

namespace velmo::shell {

class EventListeners;
class ShellWindow;

// What the built-in services ask of the running shell, and nothing more:
// the program's identity, its windows by label, an event sent to one window,
// and the documents that listen. An event to every window goes through the
// invocation's Application, as a command body sends one.
class ServiceHost {
public:
    virtual const config::Identity& identity() const = 0;
    // Null when no window has the label.
    virtual ShellWindow* window_by_label(std::string_view label) const = 0;
    // False when no window has the label.
    virtual bool emit_to(std::string_view label, std::string_view event, const nlohmann::json& payload) = 0;
    virtual EventListeners& listeners() = 0;

protected:
    ~ServiceHost() = default;
};

} // namespace velmo::shell
