#pragma once

#include "api/Invocation.h"
#include "base/Result.h"
#include "config/AccessTable.h"
#include "shell/calls/CallerClasses.h"
#include "url/Origin.h"

#include <webkit2/webkit2.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace velmo::shell {

// A call (or the question whether it may be made) that the access table
// let through: the document it came from and the responder that answers it.
// The payload of a call is still in its message.
struct AdmittedCall {
    std::string command;
    std::uint64_t document_id = 0;
    api::InvocationResponder responder;
};

// Where a call came from, as the UI process itself knows it: the label of
// the window whose web view the message came from, and the origin that view
// shows (ShownOrigin).
struct CallSite {
    std::string_view window_label;
    const std::optional<url::Origin>& shown_origin;
};

// The UI side's judgement of the calls that arrive from web processes. It
// needs no window, only what the UI knows of the one the call came from. A
// call is judged on its name and caller first, and only an allowed call has
// its payload read, so that a refused one costs no copy and no parse,
// however large it is. Nothing of a message is trusted beyond its shape,
// and a web process taken over may say anything of its callers: a caller
// whose top-level document is not of the origin its window shows is
// refused, whatever the access table would say of it.
class CallGate {
public:
    explicit CallGate(const config::AccessTable& access) : m_access(access) {}

    // The call, when the table lets it through; otherwise it is answered
    // here, through `sink`, with its refusal (or why the message is broken).
    // A call and the question whether one may be made share these fields,
    // so that both are judged by the same reading of them.
    std::optional<AdmittedCall> admit(const CallSite& site, WebKitUserMessage* message,
                                      std::unique_ptr<api::ReplySink> sink);

    // The payload of a call admit() let through.
    static Result<api::Payload> payload_of(WebKitUserMessage* message);

    // Whether `caller` (a protocol::kCallerSignature tuple) may call
    // `command` from `site`: admit()'s judgement.
    bool allows(const CallSite& site, const std::string& command, GVariant* caller);

    // See CallerClasses::forget() and clear().
    void forget_document(std::uint64_t document_id) { m_classes.forget(document_id); }
    void forget_documents() { m_classes.clear(); }

private:
    const config::AccessTable& m_access;
    CallerClasses m_classes;
};

} // namespace velmo::shell
