#include "shell/transport/UserMessageReply.h"

#include "shell/transport/TransportProtocol.h"

namespace velmo::shell {

void UserMessageReply::send(bool ok, std::string json)
{
    // The reply is floating; sending it takes it over. If the page went
    // away meanwhile the engine drops it.
    webkit_user_message_send_reply(m_message.get(), reply_message(ok, json));
}

WebKitUserMessage* reply_message(bool ok, const std::string& json)
{
    GVariant* fields[] = {g_variant_new_boolean(ok), g_variant_new_string(json.c_str())};
    return webkit_user_message_new(protocol::kReply, g_variant_new_tuple(fields, 2));
}

} // namespace velmo::shell
