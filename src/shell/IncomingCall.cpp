#include "shell/IncomingCall.h"

#include "shell/GObjectRef.h"
#include "shell/LocalPages.h"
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
        // The reply is floating; sending it takes it over. If the page went
        // away meanwhile the engine drops it.
        webkit_user_message_send_reply(m_message.get(), reply_message(ok, json));
    }

private:
    GObjectRef<WebKitUserMessage> m_message;
};

Result<Payload> payload_from(GVariant* boxed)
{
    g_autoptr(GVariant) inner = g_variant_get_variant(boxed);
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
    return payload;
}

// The address a document is judged by: its own, or at its relaxed domain.
std::optional<url::URL> judged_address(url::URL address, std::optional<std::string_view> domain)
{
    if (!domain || !address.host || address.hostname() == *domain)
        return address;
    auto relaxed = url::parse(*domain, std::move(address), url::StateOverride::Hostname);
    if (!relaxed)
        return std::nullopt;
    return std::move(relaxed).value();
}

} // namespace

config::Caller classify_caller(const char* address, bool opaque_origin, std::span<const std::string> ancestor_origins,
                               std::optional<std::string_view> domain)
{
    if (opaque_origin || !address)
        return config::OpaqueCaller {};
    auto parsed = url::parse(address);
    if (!parsed)
        return config::OpaqueCaller {};
    auto judged = judged_address(std::move(parsed).value(), domain);
    if (!judged)
        return config::OpaqueCaller {};
    if (judged->scheme != protocol::kLocalScheme)
        return config::RemoteCaller {std::move(*judged)};
    if (!LocalPages::is_local(*judged))
        return config::OpaqueCaller {};
    // Framed by a stranger, our own page would act for it: it is then
    // nobody's page rather than ours.
    for (const auto& origin : ancestor_origins) {
        auto ancestor = url::parse(origin);
        if (!ancestor || !LocalPages::is_local(*ancestor))
            return config::OpaqueCaller {};
    }
    return config::LocalCaller {};
}

Result<IncomingCall> IncomingCall::from_message(WebKitUserMessage* message)
{
    // A call and the question whether it may be made share their first
    // fields, so that both are judged by the same reading of them.
    GVariant* parameters = webkit_user_message_get_parameters(message);
    if (!parameters
        || !(g_variant_is_of_type(parameters, G_VARIANT_TYPE(protocol::kInvokeSignature))
             || g_variant_is_of_type(parameters, G_VARIANT_TYPE(protocol::kMayInvokeSignature))))
        return fail(std::string("malformed invoke message"));

    // The payload, the last field of a call, is left where it is.
    const char* command = nullptr;
    guint64 document_id = 0;
    const char* address = nullptr;
    const char* domain = nullptr;
    gboolean opaque_origin = FALSE;
    g_autoptr(GVariant) ancestors = nullptr;
    g_variant_get_child(parameters, 0, "&s", &command);
    g_variant_get_child(parameters, 1, "(t&s&sb@as)", &document_id, &address, &domain, &opaque_origin, &ancestors);
    std::vector<std::string> ancestor_origins;
    GVariantIter iter;
    g_variant_iter_init(&iter, ancestors);
    const char* origin = nullptr;
    while (g_variant_iter_next(&iter, "&s", &origin))
        ancestor_origins.emplace_back(origin);
    return IncomingCall {command, classify_caller(address, opaque_origin, ancestor_origins, domain), document_id};
}

Result<Payload> IncomingCall::payload_of(WebKitUserMessage* message)
{
    GVariant* parameters = webkit_user_message_get_parameters(message);
    if (!parameters || !g_variant_is_of_type(parameters, G_VARIANT_TYPE(protocol::kInvokeSignature)))
        return fail(std::string("malformed invoke message"));
    g_autoptr(GVariant) boxed = g_variant_get_child_value(parameters, 2);
    return payload_from(boxed);
}

std::optional<AdmittedCall> CallGate::admit(std::string_view window_label, WebKitUserMessage* message,
                                            std::unique_ptr<ReplySink> sink) const
{
    auto call = IncomingCall::from_message(message);
    if (!call) {
        InvocationResponder(std::move(sink), "").reject(call.error());
        return std::nullopt;
    }
    InvocationResponder responder(std::move(sink), call->command);
    config::AccessRequest request {call->command, window_label, window_label, call->caller};
    if (!m_access.decide(request)) {
        responder.reject(config::refusal_text(call->command));
        return std::nullopt;
    }
    return AdmittedCall {std::move(call->command), call->document_id, std::move(responder)};
}

WebKitUserMessage* reply_message(bool ok, const std::string& json)
{
    return webkit_user_message_new(protocol::kReply, g_variant_new(protocol::kReplySignature, ok, json.c_str()));
}

std::unique_ptr<ReplySink> reply_sink_for(WebKitUserMessage* message)
{
    return std::make_unique<UserMessageReply>(message);
}

} // namespace velmo::shell
