#include "shell/transport/UserMessageReply.h"

#include "shell/transport/TransportProtocol.h"

#include <cstring>

namespace velmo::shell {

void UserMessageReply::send(bool ok, std::string json)
{
    // The reply is floating; sending it takes it over. If the page went
    // away meanwhile the engine drops it.
    webkit_user_message_send_reply(m_message.get(), reply_message(ok, json));
}

WebKitUserMessage* reply_message(bool ok, const std::string& json)
{
    // Every call is answered with one of these, so it is laid out here as
    // GLib serialises "(bs)": the boolean's byte, then the text and its NUL,
    // with no padding (both members align to a byte) and no table of
    // offsets (the only member of variable size is the last). Built as two
    // values and a tuple instead, it would be made as a tree and serialised
    // again when the engine sends it, which costs more than the rest of the
    // answer. JSON text holds no NUL of its own.
    static const GVariantType* const shape = G_VARIANT_TYPE(protocol::kReplySignature);
    const gsize size = json.size() + 2;
    auto* bytes = static_cast<char*>(g_malloc(size));
    bytes[0] = ok ? 1 : 0;
    std::memcpy(bytes + 1, json.data(), json.size());
    bytes[size - 1] = '\0';
    g_autoptr(GBytes) serialised = g_bytes_new_take(bytes, size);
    return webkit_user_message_new(protocol::kReply, g_variant_new_from_bytes(shape, serialised, FALSE));
}

} // namespace velmo::shell
