#pragma once

#include "api/Invocation.h"
#include "base/Result.h"
#include "config/AccessTable.h"
#include "shell/transport/CallerClasses.h"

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

// The UI side's judgement of the calls that arrive from web processes. It
// needs no window, only the label of the one the call came from. A call is
// judged on its name and caller first, and only an allowed call has its
// payload read, so that a refused one costs no copy and no parse, however
// large it is. Nothing of a message is trusted beyond its shape.
class CallGate {
public:
    explicit CallGate(const config::AccessTable& access) : m_access(access) {}

    // The call, when the table lets it through; otherwise it is answered
    // here, through `sink`, with its refusal (or why the message is broken).
    // A call and the question whether one may be made share these fields,
    // so that both are judged by the same reading of them.
    std::optional<AdmittedCall> admit(std::string_view window_label, WebKitUserMessage* message,
                                      std::unique_ptr<api::ReplySink> sink);

    // The payload of a call admit() let through.
    static Result<api::Payload> payload_of(WebKitUserMessage* message);

    // Whether `caller` (a protocol::kCallerSignature tuple) may call
    // `command` from the window `window_label`: admit()'s judgement.
    bool allows(std::string_view window_label, const std::string& command, GVariant* caller);

    // See CallerClasses::forget() and clear().
    void forget_document(std::uint64_t document_id) { m_classes.forget(document_id); }
    void forget_documents() { m_classes.clear(); }

private:
    const config::AccessTable& m_access;
    CallerClasses m_classes;
};

} // namespace velmo::shell
