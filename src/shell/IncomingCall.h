#pragma once

#include "base/Result.h"
#include "config/AccessTable.h"
#include "shell/api/Invocation.h"

#include <webkit2/webkit2.h>

#include <cstdint>
#include <memory>
#include <string>

namespace velmo::shell {

// One page call as it arrived from the web process, with the caller classed
// from the address the engine reported for the calling document.
struct IncomingCall {
    std::string command;
    config::Caller caller;
    std::uint64_t document_id = 0;
    Payload payload;

    // Nothing of `message` is trusted beyond its shape: a malformed message
    // gives an error text to reject with.
    static Result<IncomingCall> from_message(WebKitUserMessage* message);
};

// Classes a document address: the shell's own scheme is local, an opaque
// origin or an address that does not parse has no address that could be
// granted anything.
config::Caller classify_caller(const char* address, bool opaque_origin);

// Sends the answer back as the reply to `message`.
std::unique_ptr<ReplySink> reply_sink_for(WebKitUserMessage* message);

} // namespace velmo::shell
