#pragma once

#include "api/Invocation.h"
#include "config/AccessTable.h"
#include "shell/calls/CallGate.h"
#include "shell/services/BuiltinServices.h"
#include "shell/transport/TransportProtocol.h"

#include <webkit2/webkit2.h>

#include <utility>

namespace velmo::shell {

class ServiceHost;
class ShellWindow;

// The one place where a call's message from a window's web process is told
// apart, by its name: a call, the question whether a call may be made, a
// document that went away or now says something new of itself. A call is
// judged first, on its name and caller alone; an admitted one has its
// payload read and goes to the built-in services, then to the program's
// command handler, and is rejected as not found when neither has it. The
// window takes the messages that are its own (a history key) before they
// come here.
class MessageRouter {
public:
    MessageRouter(const config::AccessTable& access, ServiceHost& host) : m_gate(access), m_host(host) {}

    void set_command_handler(api::CommandHandler handler) { m_command_handler = std::move(handler); }

    // Whether `message` is one of the transport's; if so it has been dealt
    // with. `app` is what an admitted call holds on to while it runs.
    bool route(ShellWindow& window, WebKitUserMessage* message, const api::AppHandle& app);
    // A window's documents went without a word: its web process was lost,
    // or the window closed.
    void forget_documents() { m_gate.forget_documents(); }

private:
    void invoke(ShellWindow& window, WebKitUserMessage* message, const api::AppHandle& app);
    void may_invoke(ShellWindow& window, WebKitUserMessage* message);
    void document_gone(ShellWindow& window, WebKitUserMessage* message);
    void caller_changed(ShellWindow& window, WebKitUserMessage* message);

    protocol::KeptShapes m_shapes;
    CallGate m_gate;
    ServiceHost& m_host;
    BuiltinServices m_builtins;
    api::CommandHandler m_command_handler;
};

} // namespace velmo::shell
