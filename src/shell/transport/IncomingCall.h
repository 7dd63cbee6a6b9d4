#pragma once

#include "base/Result.h"
#include "config/AccessTable.h"
#include "api/Invocation.h"

#include <webkit2/webkit2.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velmo::shell {

// Classes a document: the shell's own pages (its scheme at its one host) are
// local, unless a document of any other origin holds them in a frame; an
// opaque origin or an address that does not parse has no address that could
// be granted anything. ancestor_origins: the document's parents' origins.
//
// domain: its document.domain (the widest seen). A document that set it to
// a parent domain shares its script access with every document of that
// domain, which can then call through its page API; so it is judged as if it
// were at that domain, the rest of its address kept
// (https://x.velmo.example/p relaxed to velmo.example is judged as
// https://velmo.example/p). Its own host, or no domain given, changes
// nothing; an address without a host (about:blank, blob:) is judged by
// itself whatever its origin's domain is.
config::Caller classify_caller(const char* address, bool opaque_origin,
                               std::span<const std::string> ancestor_origins = {},
                               std::optional<std::string_view> domain = std::nullopt);

// Who made a call, as the calling document said of itself (a
// protocol::kCallerSignature value), classed.
struct ClassedCaller {
    std::uint64_t document_id = 0;
    config::Caller caller;
};

// The classes of the documents that call, each worked out once. Classing a
// document means parsing its address; a document says the same of itself at
// every call until it changes its domain, and the same bytes always give the
// same class, so a class is looked up by the bytes of what the document
// said. A few are kept, replaced in turn.
class CallerClasses {
public:
    // The class of `caller`; valid until the next look-up.
    const ClassedCaller& of(GVariant* caller);

    static constexpr std::size_t kKept = 16;

private:
    struct Entry {
        std::string bytes;
        ClassedCaller classed;
    };
    std::vector<Entry> m_entries;
    std::size_t m_last = 0;   // the entry found last
    std::size_t m_oldest = 0; // the one replaced next, once all are in use
};

// A call (or the question whether it may be made) that the access table
// let through: the document it came from and the responder that answers it.
// The payload of a call is still in its message.
struct AdmittedCall {
    std::string command;
    std::uint64_t document_id = 0;
    InvocationResponder responder;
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
                                      std::unique_ptr<ReplySink> sink);

    // The payload of a call admit() let through.
    static Result<Payload> payload_of(WebKitUserMessage* message);

private:
    const config::AccessTable& m_access;
    CallerClasses m_classes;
};

// The reply to a call: (resolved?, JSON text).
WebKitUserMessage* reply_message(bool ok, const std::string& json);

// Sends the answer back as the reply to `message`.
std::unique_ptr<ReplySink> reply_sink_for(WebKitUserMessage* message);

} // namespace velmo::shell
