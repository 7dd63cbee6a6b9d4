#pragma once

#include "api/Invocation.h"
#include "base/GObjectRef.h"

#include <webkit2/webkit2.h>

#include <string>

namespace velmo::shell {

// The reply to a call: (resolved?, JSON text).
WebKitUserMessage* reply_message(bool ok, const std::string& json);

// Sends the answer back as the reply to the call's message.
class UserMessageReply final : public api::ReplySink {
public:
    explicit UserMessageReply(WebKitUserMessage* message) : m_message(GObjectRef<WebKitUserMessage>::retain(message)) {}

    void send(bool ok, std::string json) override;

private:
    GObjectRef<WebKitUserMessage> m_message;
};

} // namespace velmo::shell
