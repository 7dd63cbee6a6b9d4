#pragma once

#include "base/Result.h"
#include "config/AccessTable.h"
#include "shell/api/Invocation.h"

#include <webkit2/webkit2.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace velmo::shell {

// One page call as it arrived from the web process, with the caller classed
// from what the calling document said of itself. The payload is not part of
// it: a call is judged on its name and caller first, and only an allowed
// call has its payload read (payload_of), so that a refused one costs no
// copy and no parse, however large it is.
struct IncomingCall {
    std::string command;
    config::Caller caller;
    std::uint64_t document_id = 0;

    // From a call or from the question whether one may be made (they share
    // these fields). Nothing of `message` is trusted beyond its shape: a
    // malformed message gives an error text to reject with.
    static Result<IncomingCall> from_message(WebKitUserMessage* message);
    static Result<Payload> payload_of(WebKitUserMessage* message);
};

// Classes a document: the shell's own pages (its scheme at its one host) are
// local, unless a document of any other origin holds them in a frame; an
// opaque origin or an address that does not parse has no address that could
// be granted anything. ancestor_origins: the document's parents' origins.
//
// domain: its document.domain. A document that set it to a parent domain
// shares its script access with every document of that domain, which can
// then call through its page API; so it is judged as if it were at that
// domain, the rest of its address kept (https://x.velmo.example/p relaxed
// to velmo.example is judged as https://velmo.example/p). Its own host, or
// no domain given, changes nothing; an address without a host (about:blank,
// blob:) is judged by itself whatever its origin's domain is.
config::Caller classify_caller(const char* address, bool opaque_origin,
                               std::span<const std::string> ancestor_origins = {},
                               std::optional<std::string_view> domain = std::nullopt);

// A call (or the question whether it may be made) that the access table
// let through: the document it came from and the responder that answers it.
// The payload of a call is still in its message.
struct AdmittedCall {
    std::string command;
    std::uint64_t document_id = 0;
    InvocationResponder responder;
};

// The UI side's judgement of the calls that arrive from web processes. It
// needs no window, only the label of the one the call came from.
class CallGate {
public:
    explicit CallGate(const config::AccessTable& access) : m_access(access) {}

    // The call, when the table lets it through; otherwise it is answered
    // here, through `sink`, with its refusal (or why the message is broken).
    std::optional<AdmittedCall> admit(std::string_view window_label, WebKitUserMessage* message,
                                      std::unique_ptr<ReplySink> sink) const;

private:
    const config::AccessTable& m_access;
};

// The reply to a call: (resolved?, JSON text).
WebKitUserMessage* reply_message(bool ok, const std::string& json);

// Sends the answer back as the reply to `message`.
std::unique_ptr<ReplySink> reply_sink_for(WebKitUserMessage* message);

} // namespace velmo::shell
