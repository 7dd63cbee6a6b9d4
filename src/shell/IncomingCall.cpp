#include "shell/IncomingCall.h"

#include "shell/GObjectRef.h"
#include "shell/TransportProtocol.h"
#include "shell/api/JsonParser.h"
#include "url/URLParser.h"

namespace velmo::shell {

namespace {

class UserMessageReply final : public ReplySink {
public:
    explicit UserMessageReply(WebKitUserMessage* message) : m_message(GObjectRef<WebKitUserMessage>::retain(message)) {}

    void send(bool ok, std::string json) override
    {
        GVariant* parameters = g_variant_new(protocol::kReplySignature, ok, json.c_str());
        // The reply is floating; sending it takes it over. If the page went
        // away meanwhile the engine drops it.
        webkit_user_message_send_reply(m_message.get(), webkit_user_message_new(protocol::kReply, parameters));
    }

private:
    GObjectRef<WebKitUserMessage> m_message;
};

Result<Payload> payload_from(GVariant* boxed)
{
    GVariant* inner = g_variant_get_variant(boxed);
    Result<Payload> payload = fail(std::string("malformed invoke payload"));
    if (g_variant_is_of_type(inner, G_VARIANT_TYPE_STRING)) {
        // The serialised bytes, not g_variant_get_string(): that would check
        // megabytes of text for UTF-8 once more, and the JSON parser checks
        // every byte anyway. A serialised string ends in one NUL.
        const auto* data = static_cast<const char*>(g_variant_get_data(inner));
        const gsize size = g_variant_get_size(inner);
        if (data && size > 0 && data[size - 1] == '\0') {
            if (auto json = parse_json_payload(std::string_view(data, size - 1)))
                payload = Payload(std::move(*json));
        }
    } else if (g_variant_is_of_type(inner, G_VARIANT_TYPE_BYTESTRING)) {
        gsize size = 0;
        const auto* data = static_cast<const std::uint8_t*>(g_variant_get_fixed_array(inner, &size, 1));
        payload = Payload(Bytes(data, data + size));
    }
    g_variant_unref(inner);
    return payload;
}

} // namespace

config::Caller classify_caller(const char* address, bool opaque_origin)
{
    if (opaque_origin || !address)
        return config::OpaqueCaller {};
    auto parsed = url::parse(address);
    if (!parsed)
        return config::OpaqueCaller {};
    if (parsed->scheme == protocol::kLocalScheme)
        return config::LocalCaller {};
    return config::RemoteCaller {std::move(parsed).value()};
}

Result<IncomingCall> IncomingCall::from_message(WebKitUserMessage* message)
{
    GVariant* parameters = webkit_user_message_get_parameters(message);
    if (!parameters || !g_variant_is_of_type(parameters, G_VARIANT_TYPE(protocol::kInvokeSignature)))
        return fail(std::string("malformed invoke message"));

    const char* command = nullptr;
    const char* address = nullptr;
    guint64 document_id = 0;
    gboolean main_frame = FALSE;
    gboolean opaque_origin = FALSE;
    GVariant* boxed = nullptr;
    g_variant_get(parameters, "(&s&stbb@v)", &command, &address, &document_id, &main_frame, &opaque_origin, &boxed);
    auto payload = payload_from(boxed);
    g_variant_unref(boxed);
    if (!payload)
        return fail(payload.error());
    return IncomingCall {command, classify_caller(address, opaque_origin), document_id, std::move(payload).value()};
}

std::unique_ptr<ReplySink> reply_sink_for(WebKitUserMessage* message)
{
    return std::make_unique<UserMessageReply>(message);
}

} // namespace velmo::shell
