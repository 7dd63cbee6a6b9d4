/*
 * Sorts a web process's messages by name and reports whether the name was one of its own. A call,
 * or the question whether one may be made, is judged by the gate from the window's label, the
 * origin its view shows and what the message carries. What passes goes on as an invocation whose
 * responder takes the answer back to the page. Word of a document that is gone, or may no longer
 * listen, ends its listeners.
 */
#include "shell/calls/MessageRouter.h"

#include "config/BuiltinServiceGroup.h"
#include "shell/calls/ShownOrigin.h"
#include "shell/services/EventListeners.h"
#include "shell/services/ServiceHost.h"
#include "shell/transport/TransportProtocol.h"
#include "shell/transport/UserMessageReply.h"
#include "shell/window/ShellWindow.h"

#include <exception>
#include <memory>

namespace velmo::shell {

namespace {

CallSite site_of(const ShellWindow& window)
{
    // Built afresh for each judgement, so a load begun since the last call already counts.
    return {window.label(), ShownOrigin::of(window.web_view())};
}

} // namespace

bool MessageRouter::route(ShellWindow& window, WebKitUserMessage* message, const api::AppHandle& app)
{
    const char* name = webkit_user_message_get_name(message);
    if (g_strcmp0(name, protocol::kInvoke) == 0)
        invoke(window, message, app);
    else if (g_strcmp0(name, protocol::kMayInvoke) == 0)
        may_invoke(window, message);
    else if (g_strcmp0(name, protocol::kDocumentGone) == 0)
        document_gone(window, message);
    else if (g_strcmp0(name, protocol::kCallerChanged) == 0)
        caller_changed(window, message);
    else
        return false;
    // True means the message was taken, not that it succeeded: a refused or malformed one ends
    // here too.
    return true;
}

void MessageRouter::invoke(ShellWindow& window, WebKitUserMessage* message, const api::AppHandle& app)
{
    // The reply goes to the gate along with the question, so after a refusal nothing is left here
    // to answer with.
    auto admitted = m_gate.admit(site_of(window), message, std::make_unique<UserMessageReply>(message));
    if (!admitted)
        return;
    // Only now: a refused call never has its payload copied or parsed.
    auto payload = CallGate::payload_of(message);
    if (!payload) {
        admitted->responder.reject(payload.error());
        return;
    }

    // Empties the admitted call of its command and responder; after this only its document id is
    // still read.
    api::Invocation invocation {std::move(admitted->command), std::move(payload).value(), app,
                                std::move(admitted->responder)};
    CallerDocument caller {window, admitted->document_id};
    // A page's call must never end the program: an exception out of a
    // handler would otherwise unwind into GLib and terminate it.
    try {
        // Built-in services come first, so the program's handler never sees a command they have
        // taken.
        if (m_builtins.handle(m_host, caller, invocation))
            return;
        if (m_command_handler && m_command_handler(invocation))
            return;
        invocation.responder.reject("Command " + invocation.command + " not found");
    } catch (const std::exception& error) {
        invocation.responder.reject("command " + invocation.command + " failed: " + error.what());
    }
}

void MessageRouter::may_invoke(ShellWindow& window, WebKitUserMessage* message)
{
    // The same judgement as the call's own; the call is judged again when
    // it comes.
    if (auto call = m_gate.admit(site_of(window), message, std::make_unique<UserMessageReply>(message)))
        call->responder.resolve(nullptr);
}

void MessageRouter::document_gone(ShellWindow& window, WebKitUserMessage* message)
{
    GVariant* parameters = webkit_user_message_get_parameters(message);
    // g_variant_get needs a value that fits its format string, so the shape is checked before
    // anything is unpacked.
    if (!protocol::has_shape(parameters, protocol::kDocumentGoneSignature))
        return;
    guint64 document_id = 0;
    g_variant_get(parameters, protocol::kDocumentGoneSignature, &document_id);
    m_host.listeners().forget_document(&window, document_id);
    m_gate.forget_document(document_id);
}

void MessageRouter::caller_changed(ShellWindow& window, WebKitUserMessage* message)
{
    static const std::string listen = config::builtin_service_name("event", "listen");
    api::InvocationResponder responder(std::make_unique<UserMessageReply>(message), listen);
    GVariant* parameters = webkit_user_message_get_parameters(message);
    if (!protocol::has_shape(parameters, protocol::kCallerChangedSignature)) {
        responder.reject("malformed caller message");
        return;
    }
    g_autoptr(GVariant) caller = g_variant_get_child_value(parameters, 0);
    // The right to listen decides: a document that still has it keeps its listeners and gets an
    // empty answer.
    if (m_gate.allows(site_of(window), listen, caller)) {
        responder.resolve(nullptr);
        return;
    }
    g_autoptr(GVariant) document_id = g_variant_get_child_value(caller, 0);
    // Dropped before the refusal is sent, so the listeners are gone when the page hears of it.
    m_host.listeners().forget_document(&window, g_variant_get_uint64(document_id));
    responder.reject(config::refusal_text(listen));
}

} // namespace velmo::shell
