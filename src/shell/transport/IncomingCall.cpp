/*
 * Turns a user message from a web process into a judged call and carries its answer back.
 * CallGate::admit() checks the message's shape, has CallerClasses class the caller and asks the
 * access table; a refusal is answered at once, while an admitted call leaves with the responder
 * that is to answer it. The payload is unpacked by payload_of() as a separate step, after admit()
 * has let the call through. A caller whose address does not parse becomes an OpaqueCaller.
 */
#include "shell/transport/IncomingCall.h"

#include "base/GObjectRef.h"
#include "shell/engine/LocalPages.h"
#include "shell/transport/TransportProtocol.h"
#include "api/JsonParser.h"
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
    // Holding its own reference lets the answer be sent after the handler that received the
    // message has returned.
    GObjectRef<WebKitUserMessage> m_message;
};

Result<Payload> payload_from(GVariant* boxed)
{
    g_autoptr(GVariant) inner = g_variant_get_variant(boxed);
    // This failure stands for a payload of another type, a string without its closing NUL and JSON
    // that does not parse.
    Result<Payload> payload = fail(std::string("malformed invoke payload"));
    if (g_variant_is_of_type(inner, G_VARIANT_TYPE_STRING)) {
        // The serialised bytes, not g_variant_get_string(): that would check
        // megabytes of text for UTF-8 once more, and the JSON parser checks
        // every byte anyway. A serialised string ends in one NUL.
        const auto* data = static_cast<const char*>(g_variant_get_data(inner));
        const gsize size = g_variant_get_size(inner);
        // The size is tested before data[size - 1] is read. A serialised "{}" has 3 bytes, and the
        // view keeps the 2 before the NUL.
        if (data && size > 0 && data[size - 1] == '\0') {
            const std::string_view text(data, size - 1);
            // What most calls carry, and what the page API sends for no
            // arguments: not worth a parser.
            if (text == "{}")
                payload = Payload(nlohmann::json::object());
            else if (auto json = parse_json_payload(text))
                payload = Payload(std::move(*json));
        }
    } else if (g_variant_is_of_type(inner, G_VARIANT_TYPE_BYTESTRING)) {
        gsize size = 0;
        // An empty array gives a size of 0 and so an empty payload, not a failure.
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

std::string_view string_of(GVariant* value)
{
    // The view points into the variant's own data, so the variant must outlive it; callers that
    // keep the text copy it into a std::string.
    gsize length = 0;
    const char* text = g_variant_get_string(value, &length);
    return std::string_view(text, length);
}

// Reads a caller with typed getters: a format string would be parsed anew
// at every field.
ClassedCaller classify(GVariant* caller)
{
    // The indices follow the field order of protocol::kCallerSignature and must change with it.
    g_autoptr(GVariant) document_id = g_variant_get_child_value(caller, 0);
    g_autoptr(GVariant) address = g_variant_get_child_value(caller, 1);
    g_autoptr(GVariant) domain = g_variant_get_child_value(caller, 2);
    g_autoptr(GVariant) opaque_origin = g_variant_get_child_value(caller, 3);
    g_autoptr(GVariant) ancestors = g_variant_get_child_value(caller, 4);
    std::vector<std::string> ancestor_origins(g_variant_n_children(ancestors));
    for (gsize i = 0; i < ancestor_origins.size(); ++i) {
        g_autoptr(GVariant) origin = g_variant_get_child_value(ancestors, i);
        ancestor_origins[i] = string_of(origin);
    }
    return {g_variant_get_uint64(document_id),
            classify_caller(g_variant_get_string(address, nullptr), g_variant_get_boolean(opaque_origin) != FALSE,
                            ancestor_origins, string_of(domain))};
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
    // The scheme is tested after the domain was applied, so a remote caller carries the relaxed
    // address, and that is what the access table sees. Ancestors play no part for remote callers.
    if (judged->scheme != protocol::kLocalScheme)
        return config::RemoteCaller {std::move(*judged)};
    if (!LocalPages::is_local(*judged))
        return config::OpaqueCaller {};
    // Framed by a stranger, our own page would act for it: it is then
    // nobody's page rather than ours.
    for (const auto& origin : ancestor_origins) {
        // An opaque ancestor serialises as "null", which is no absolute URL, so it fails to parse
        // and counts as a stranger.
        auto ancestor = url::parse(origin);
        if (!ancestor || !LocalPages::is_local(*ancestor))
            return config::OpaqueCaller {};
    }
    return config::LocalCaller {};
}

const ClassedCaller& CallerClasses::of(GVariant* caller)
{
    const std::string_view bytes(static_cast<const char*>(g_variant_get_data(caller)), g_variant_get_size(caller));
    auto same = [&](std::size_t i) { return m_entries[i].bytes == bytes; };
    // Tries the last hit first, as one document often calls several times in a row. The bounds
    // test covers the empty list, where m_last is 0.
    if (m_last < m_entries.size() && same(m_last))
        return m_entries[m_last].classed;
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        if (same(i)) {
            m_last = i;
            return m_entries[i].classed;
        }
    }
    Entry entry {std::string(bytes), classify(caller)};
    if (m_entries.size() < kKept) {
        m_last = m_entries.size();
        m_entries.push_back(std::move(entry));
    } else {
        // With all 16 slots in use, the 17th distinct caller takes slot 0 and m_oldest moves to 1;
        // after slot 15 it wraps to 0. A hit does not change this order.
        m_last = m_oldest;
        m_oldest = (m_oldest + 1) % kKept;
        m_entries[m_last] = std::move(entry);
    }
    return m_entries[m_last].classed;
}

std::optional<AdmittedCall> CallGate::admit(std::string_view window_label, WebKitUserMessage* message,
                                            std::unique_ptr<ReplySink> sink)
{
    GVariant* parameters = webkit_user_message_get_parameters(message);
    // The shape is checked before any field is read, since the getters below rely on the fields'
    // number and types. The command is not known yet, so this refusal names none.
    if (!parameters
        || !(g_variant_is_of_type(parameters, G_VARIANT_TYPE(protocol::kInvokeSignature))
             || g_variant_is_of_type(parameters, G_VARIANT_TYPE(protocol::kMayInvokeSignature)))) {
        InvocationResponder(std::move(sink), "").reject("malformed invoke message");
        return std::nullopt;
    }
    // The payload, the last field of a call, is left where it is.
    g_autoptr(GVariant) name = g_variant_get_child_value(parameters, 0);
    g_autoptr(GVariant) caller = g_variant_get_child_value(parameters, 1);
    std::string command(string_of(name));
    // This reference points into the cache and holds only until the next look-up, so the document
    // id is copied out below before another call is judged.
    const ClassedCaller& classed = m_classes.of(caller);
    // The responder takes a copy of the command, because the name is still needed for the
    // decision, the refusal text and the admitted call.
    InvocationResponder responder(std::move(sink), command);
    if (!m_access.decide({command, window_label, window_label, classed.caller})) {
        responder.reject(config::refusal_text(command));
        return std::nullopt;
    }
    return AdmittedCall {std::move(command), classed.document_id, std::move(responder)};
}

Result<Payload> CallGate::payload_of(WebKitUserMessage* message)
{
    GVariant* parameters = webkit_user_message_get_parameters(message);
    // Only the kInvoke shape passes: a kMayInvoke message, which admit() also accepts, has no
    // third field to read.
    if (!parameters || !g_variant_is_of_type(parameters, G_VARIANT_TYPE(protocol::kInvokeSignature)))
        return fail(std::string("malformed invoke message"));
    g_autoptr(GVariant) boxed = g_variant_get_child_value(parameters, 2);
    return payload_from(boxed);
}

WebKitUserMessage* reply_message(bool ok, const std::string& json)
{
    // Both values are floating and the tuple takes them over, as the message then does the tuple;
    // nothing is left to release here.
    GVariant* fields[] = {g_variant_new_boolean(ok), g_variant_new_string(json.c_str())};
    return webkit_user_message_new(protocol::kReply, g_variant_new_tuple(fields, 2));
}

std::unique_ptr<ReplySink> reply_sink_for(WebKitUserMessage* message)
{
    return std::make_unique<UserMessageReply>(message);
}

} // namespace velmo::shell
